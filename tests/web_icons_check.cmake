# The page's icons in ICONS (vorpax-192.png, vorpax-512.png) are, byte for
# byte, what make_icon (MAKE_ICON) draws at those sizes, written in WORK_DIR:
#
#   cmake -DMAKE_ICON=build/vorpax_make_icon -DICONS=data/web -DWORK_DIR=DIR -P web_icons_check.cmake

if(NOT MAKE_ICON OR NOT ICONS OR NOT WORK_DIR)
  message(FATAL_ERROR "usage: cmake -DMAKE_ICON=PROGRAM -DICONS=DIR -DWORK_DIR=DIR -P web_icons_check.cmake")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(size 192 512)
  set(drawn ${WORK_DIR}/vorpax-${size}.png)
  execute_process(COMMAND ${MAKE_ICON} ${size} ${drawn} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "make_icon ${size} failed (${result}): ${errors}")
  endif()
  set(kept ${ICONS}/vorpax-${size}.png)
  if(NOT EXISTS ${kept})
    message(FATAL_ERROR "${kept} is missing")
  endif()
  file(SHA256 ${drawn} drawn_digest)
  file(SHA256 ${kept} kept_digest)
  if(NOT drawn_digest STREQUAL kept_digest)
    message(FATAL_ERROR "${kept} is not the icon make_icon draws at ${size} pixels: "
      "write it anew with vorpax_make_icon ${size} ${kept}")
  endif()
endforeach()
