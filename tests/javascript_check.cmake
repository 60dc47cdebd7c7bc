# The project's JavaScript (the page's scripts, and the Node.js modules of the
# web tests, the benchmarks and the page's server) passes ESLint with the
# settings of .eslintrc.json, and is laid out as clang-format lays it out with
# .clang-format's JavaScript section. Run as
#   cmake -DSOURCE_DIR=... -DESLINT=... -DCLANG_FORMAT=... -P this file
# (Debian: eslint, clang-format).

foreach(tool ESLINT CLANG_FORMAT)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} is not found: install Debian's eslint and clang-format")
  endif()
endforeach()
file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/web/page/*.js ${SOURCE_DIR}/tests/web/*.mjs
  ${SOURCE_DIR}/bench/*.mjs ${SOURCE_DIR}/scripts/*.mjs)
list(LENGTH files count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} JavaScript files found in ${SOURCE_DIR}")
endif()

# ESLint's unix format needs nothing beyond its own package; --max-warnings 0
# lets no warning by.
execute_process(COMMAND ${ESLINT} --max-warnings 0 -f unix ${files} WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "eslint (${result}):\n${output}${errors}")
endif()

execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files} WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT "${output}${errors}" STREQUAL "")
  message(FATAL_ERROR "clang-format --dry-run -Werror (${result}), run clang-format -i on these:\n"
    "${output}${errors}")
endif()
message(STATUS "${count} JavaScript files lint and are formatted")
