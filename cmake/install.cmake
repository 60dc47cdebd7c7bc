# What a player needs, installed (cmake --install build --prefix P): the three
# programs, their manual pages gzipped, the desktop entry and the icon, and the
# Debian package's documents.
install(TARGETS vorpax vorpax-window vorpax-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(man_pages vorpax.6 vorpax-window.6 vorpax-headless.6)
set(gzipped_man_pages "")
foreach(page ${man_pages})
  set(gzipped ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/man6/${page} > ${gzipped}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/man6/${page} VERBATIM)
  list(APPEND gzipped_man_pages ${gzipped})
endforeach()
install(FILES ${gzipped_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/data/vorpax.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/vorpax.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The icon as PNGs, drawn at build time from the game's own glyphs.
add_executable(vorpax_make_icon ${CMAKE_SOURCE_DIR}/data/make_icon.cpp)
target_link_libraries(vorpax_make_icon PRIVATE vorpax_picture vorpax_flags)
set(icon_pngs "")
foreach(size 64 256)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/vorpax.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND vorpax_make_icon ${size} ${png}
    DEPENDS vorpax_make_icon VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vorpax_install_files ALL DEPENDS ${gzipped_man_pages} ${icon_pngs})
# The Debian package's documents: the copyright file and the changelog, gzipped.
set(gzipped_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${gzipped_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/data/changelog > ${gzipped_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog VERBATIM)
add_custom_target(vorpax_doc_files ALL DEPENDS ${gzipped_changelog})
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${gzipped_changelog}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorpax)
