# Formats every manual page with groff's man macros, every warning on: a page
# that draws any warning or error fails. Run as cmake -DSOURCE_DIR=... -P this file.

file(GLOB pages RELATIVE ${SOURCE_DIR}/man ${SOURCE_DIR}/man/man6/*.6 ${SOURCE_DIR}/man/man1/*.1)
list(LENGTH pages count)
if(count LESS 3)
  message(FATAL_ERROR "only ${count} manual pages in ${SOURCE_DIR}/man/man1 and man6")
endif()
foreach(name ${pages})
  # From man/, so that a page of ".so man6/vorpax.6" finds its target.
  execute_process(COMMAND groff -man -ww -z ${name} WORKING_DIRECTORY ${SOURCE_DIR}/man
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT "${output}${errors}" STREQUAL "")
    message(FATAL_ERROR "groff -man -ww -z ${name} (${result}):\n${output}${errors}")
  endif()
endforeach()
