# Installs the build into a temporary prefix (under umask 002) and checks what a
# player gets, none of it writable by others than its owner: the
# games in PREFIX/games, the headless driver and the world table's server in
# PREFIX/bin, the manual pages
# gzipped, the desktop entry, the icon at every size, the metainfo and the
# licence, and nothing else (no tests, benchmarks, soak or fuzz targets); then
# runs the installed vorpax-headless on a short
# script, which must end with exit code 3 and a screen dump at the play-again
# question. Run as cmake -DBUILD_DIR=... -DWORK_DIR=... -DLICENSE=ON|OFF -P this file.

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# Under umask 002, as a group's shared account may install.
execute_process(COMMAND sh -c "umask 002 && exec \"$0\" --install \"$1\" --prefix \"$2\""
  ${CMAKE_COMMAND} ${BUILD_DIR} ${prefix}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}): ${errors}")
endif()
# Every folder and file is writable by its owner alone.
execute_process(COMMAND find ${prefix} -perm /022 OUTPUT_VARIABLE writable)
if(NOT writable STREQUAL "")
  message(FATAL_ERROR "installed with a mode that others may write:\n${writable}")
endif()

set(icon_sizes 16 22 24 32 48 64 128 256)
set(expected
  bin/vorpax-headless
  bin/vorpax-scores
  games/vorpax
  games/vorpax-window
  share/applications/vorpax.desktop
  share/icons/hicolor/scalable/apps/vorpax.svg
  share/man/man1/vorpax-headless.1.gz
  share/man/man1/vorpax-scores.1.gz
  share/man/man6/vorpax-window.6.gz
  share/man/man6/vorpax.6.gz
  share/metainfo/example.c_seed_d1ae52b0.vorpax.metainfo.xml)
# The licence unless the build leaves it to a package's copyright file.
if(LICENSE)
  list(APPEND expected share/doc/vorpax/LICENSE)
endif()
foreach(size ${icon_sizes})
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/vorpax.png)
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " got "${installed}")
  string(REPLACE ";" "\n  " want "${expected}")
  message(FATAL_ERROR "Installed:\n  ${got}\nexpected:\n  ${want}")
endif()

foreach(program games/vorpax bin/vorpax-headless bin/vorpax-scores games/vorpax-window)
  execute_process(COMMAND test -x ${prefix}/${program} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${prefix}/${program} is not executable")
  endif()
endforeach()

# The manual pages are gzip files that unpack to the sources' pages.
foreach(page man6/vorpax.6 man6/vorpax-window.6 man1/vorpax-headless.1 man1/vorpax-scores.1)
  execute_process(COMMAND gzip -dc ${prefix}/share/man/${page}.gz
    RESULT_VARIABLE result OUTPUT_VARIABLE unpacked)
  file(READ ${SOURCE_DIR}/man/${page} source)
  if(NOT result EQUAL 0 OR NOT unpacked STREQUAL source)
    message(FATAL_ERROR "share/man/${page}.gz does not unpack to man/${page}")
  endif()
endforeach()

# The PNG icons are PNG files of their size (the width and height of the IHDR chunk).
foreach(size ${icon_sizes})
  file(READ ${prefix}/share/icons/hicolor/${size}x${size}/apps/vorpax.png header
    LIMIT 24 HEX)
  math(EXPR hex_size "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex_size}" 2 -1 digits)
  string(LENGTH "${digits}" length)
  while(length LESS 8)
    set(digits "0${digits}")
    string(LENGTH "${digits}" length)
  endwhile()
  string(TOLOWER "${digits}" digits)
  set(want "89504e470d0a1a0a0000000d49484452${digits}${digits}")
  if(NOT header STREQUAL want)
    message(FATAL_ERROR "the ${size}x${size} icon starts ${header}, not ${want}")
  endif()
endforeach()

# The installed driver plays one game without keys to the play-again question.
set(run ${WORK_DIR}/run)
file(MAKE_DIRECTORY ${run})
file(WRITE ${run}/game.txt "key Enter\nkey Space\ntype n\nkey Enter\ntype ACE\nkey Enter\ntype 0\nkey Enter\n")
execute_process(COMMAND ${prefix}/bin/vorpax-headless --script game.txt --screen end.txt
  WORKING_DIRECTORY ${run} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 3)
  message(FATAL_ERROR "installed vorpax-headless ended with ${result}, not 3: ${output}${errors}")
endif()
if(NOT EXISTS ${run}/end.txt)
  message(FATAL_ERROR "installed vorpax-headless wrote no screen dump")
endif()
file(STRINGS ${run}/end.txt dump ENCODING UTF-8)
list(LENGTH dump lines)
list(GET dump 0 first)
if(NOT lines EQUAL 51 OR NOT first STREQUAL "40 22 22 0")
  message(FATAL_ERROR "the screen dump has ${lines} lines and begins \"${first}\", not 51 and \"40 22 22 0\"")
endif()
file(READ ${run}/end.txt text)
if(NOT text MATCHES "HIGH SCORES" OR NOT text MATCHES "PLAY AGAIN \\(Y OR N\\)\\?")
  message(FATAL_ERROR "the screen dump is not the high scores at the play-again question:\n${text}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
