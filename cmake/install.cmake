# What a player needs, installed (cmake --install build --prefix P): the games
# in PREFIX/games, and the headless driver and the world table's server, tools,
# in PREFIX/bin; their manual
# pages gzipped; the desktop entry, the icon at the icon theme's sizes and the
# software centres' metainfo (cmake/package.cmake); and the licence.
# The folders made are rwxr-xr-x whatever the umask of the install.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS vorpax vorpax-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vorpax-headless vorpax-scores RUNTIME DESTINATION bin)
# Each manual page's section is its folder's: man6 for the games, man1 for the tools.
set(man_pages man6/vorpax.6 man6/vorpax-window.6 man1/vorpax-headless.1 man1/vorpax-scores.1)
set(gzipped_man_pages "")
foreach(page ${man_pages})
  get_filename_component(section ${page} DIRECTORY)
  set(gzipped ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/${section}
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${gzipped}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND gzipped_man_pages ${gzipped})
  install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/vorpax.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/vorpax.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The icon as PNGs at every size the icon theme looks for, drawn at build time
# from the game's own glyphs.
add_executable(vorpax_make_icon ${CMAKE_SOURCE_DIR}/data/make_icon.cpp)
target_link_libraries(vorpax_make_icon PRIVATE vorpax_picture vorpax_flags)
set(VORPAX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_pngs "")
foreach(size ${VORPAX_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/vorpax.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND vorpax_make_icon ${size} ${png}
    DEPENDS vorpax_make_icon VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vorpax_install_files ALL DEPENDS ${gzipped_man_pages} ${icon_pngs})
# The licence, for an install of one's own; Debian's package has it in
# debian/copyright instead.
option(VORPAX_INSTALL_LICENSE "Install the licence in PREFIX/share/doc/vorpax" ON)
if(VORPAX_INSTALL_LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorpax)
endif()
