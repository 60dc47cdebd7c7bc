# What software centres list (AppStream): the metainfo of the game, with the
# screenshots it names drawn at build time by vorpax-headless from the key
# scripts in data/screenshots/ (and the ranking game of the tests): the banner,
# play, and the high-score table after a game. The pictures are published
# under VORPAX_SCREENSHOT_URL, where the metainfo points.
set(VORPAX_APPSTREAM_ID example.c_seed_d1ae52b0.vorpax)
set(VORPAX_SCREENSHOT_URL "https://c-seed-d1ae52b0.example/vorpax/screenshots" CACHE STRING
  "Where the screenshots of build/screenshots/ are published")
set(VORPAX_METAINFO ${CMAKE_BINARY_DIR}/metainfo/${VORPAX_APPSTREAM_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/data/vorpax.metainfo.xml.in ${VORPAX_METAINFO} @ONLY)
install(FILES ${VORPAX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Each run leaves the game at a wait for a key; --png writes the picture of
# the end as FILE and one at each screen line as FILE-001.png, ... . The
# screen dumps the scripts ask for are written in the folder of the run.
set(shots ${CMAKE_BINARY_DIR}/screenshots)
set(VORPAX_SCREENSHOTS ${shots}/banner.png ${shots}/play.png ${shots}/closing.png)
file(MAKE_DIRECTORY ${shots}/run)
set(opening ${CMAKE_SOURCE_DIR}/data/screenshots/opening.txt)
set(ranking ${CMAKE_SOURCE_DIR}/tests/e2e/scripts/ranking_game.txt)
# vorpax-headless ends with 3 at the wait for a key the scripts end at.
set(expect_wait sh -c "\"$@\" && exit 1 || test $? -eq 3" vorpax-headless)
add_custom_command(OUTPUT ${VORPAX_SCREENSHOTS}
  COMMAND ${expect_wait} $<TARGET_FILE:vorpax-headless> --script ${opening} --png opening.png
  COMMAND ${CMAKE_COMMAND} -E copy opening-001.png ${shots}/banner.png
  COMMAND ${CMAKE_COMMAND} -E copy opening-002.png ${shots}/play.png
  COMMAND ${expect_wait} $<TARGET_FILE:vorpax-headless> --script ${ranking} --png ${shots}/closing.png
  WORKING_DIRECTORY ${shots}/run
  DEPENDS vorpax-headless ${opening} ${ranking} VERBATIM)
add_custom_target(vorpax_screenshots ALL DEPENDS ${VORPAX_SCREENSHOTS})
