# What software centres get: the metainfo is valid at appstreamcli's pedantic
# level (no warning, no error) and composes, with the installed desktop entry
# and icons, into a catalog entry with its icon, launchable and screenshots;
# the screenshots are the three different 640 x 480 pictures the build drew.
# Run as cmake -DBUILD_DIR=... -DWORK_DIR=... -DMETAINFO=... -DID=...
# -DSCREENSHOTS=a.png;b.png;c.png -P this file.

cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND appstreamcli validate --pedantic --no-net --explain ${METAINFO}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR "${output}${errors}" MATCHES "(^|\n)[WE]: ")
  message(FATAL_ERROR "appstreamcli validate --pedantic (${result}):\n${output}${errors}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
set(tree ${WORK_DIR}/tree)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${tree}
  ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}): ${errors}")
endif()
execute_process(COMMAND appstreamcli compose --no-net --origin vorpax --print-report=full
  --result-root=${WORK_DIR}/result ${tree}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR "${output}${errors}" MATCHES "(^|\n) *[WE]: ")
  message(FATAL_ERROR "appstreamcli compose (${result}):\n${output}${errors}")
endif()
file(GLOB_RECURSE catalogs ${WORK_DIR}/result/*vorpax.xml.gz)
list(LENGTH catalogs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "compose wrote ${count} catalogs, not one: ${catalogs}\n${output}")
endif()
execute_process(COMMAND gzip -dc ${catalogs} OUTPUT_VARIABLE catalog)
foreach(part "<id>${ID}</id>" "<launchable type=\"desktop-id\">vorpax.desktop</launchable>"
    "<icon type=\"cached\" width=\"64\" height=\"64\">" "<icon type=\"cached\" width=\"128\""
    "/banner.png</image>" "/play.png</image>" "/closing.png</image>" "<category>ArcadeGame")
  string(FIND "${catalog}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the composed catalog lacks ${part}:\n${catalog}")
  endif()
endforeach()
file(GLOB_RECURSE icons ${WORK_DIR}/result/*.png)
if(NOT icons)
  message(FATAL_ERROR "compose cached no icon:\n${output}")
endif()

set(seen "")
foreach(png ${SCREENSHOTS})
  file(READ ${png} header LIMIT 24 HEX)
  if(NOT header STREQUAL "89504e470d0a1a0a0000000d4948445200000280000001e0")
    message(FATAL_ERROR "${png} is not a 640 x 480 PNG: ${header}")
  endif()
  file(SHA256 ${png} hash)
  if(hash IN_LIST seen)
    message(FATAL_ERROR "${png} is the same picture as another screenshot")
  endif()
  list(APPEND seen ${hash})
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
