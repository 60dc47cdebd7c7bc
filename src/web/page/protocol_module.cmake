# Writes vorpax-protocol.js, the JavaScript module of the constants of
# web/web_protocol.h, which the page and the worker import:
#
#   cmake -DHEADER=src/web/web_protocol.h -DOUTPUT=vorpax-protocol.js -P protocol_module.cmake
#
# Each line `inline constexpr TYPE kName = VALUE;` of the header becomes
# `export const NAME = VALUE;`, kSlotWords as SLOT_WORDS: an integer VALUE is
# worked out here, with the constants above it, and a string literal is kept.
# A line that begins so but reads as neither stops the build, so that no
# constant is left out of the module unseen.

if(NOT HEADER OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DHEADER=FILE -DOUTPUT=FILE -P protocol_module.cmake")
endif()
file(READ ${HEADER} text)
# One list element a line: the characters CMake's lists take for their own
# stand in for themselves until a line is read.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

get_filename_component(header_name ${HEADER} NAME)
set(module "// Written by the build from web/${header_name}, which is the one source of\n")
string(APPEND module "// these constants: what the page, the worker and the speaker's worklet agree on.\n")
set(names "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(NOT line MATCHES "^inline constexpr ")
    continue()
  endif()
  string(REPLACE "<semicolon>" ";" line "${line}")
  string(REPLACE "<open>" "[" line "${line}")
  string(REPLACE "<close>" "]" line "${line}")
  if(line MATCHES "^inline constexpr char k([A-Za-z0-9]+)\\[\\] = (\"[^\"\\\\]*\");$")
    set(name ${CMAKE_MATCH_1})
    set(value ${CMAKE_MATCH_2})
  elseif(line MATCHES "^inline constexpr (int|unsigned|std::u?int(8|16|32|64)_t) k([A-Za-z0-9]+) = ([^;]+);$")
    set(name ${CMAKE_MATCH_3})
    set(expression "${CMAKE_MATCH_4}")
    # The constants it names, by their values.
    while(expression MATCHES "k([A-Za-z0-9]+)")
      set(used ${CMAKE_MATCH_1})
      if(NOT DEFINED value_${used})
        message(FATAL_ERROR "${HEADER}:${number}: k${used} is no constant above this line")
      endif()
      string(REGEX REPLACE "k${used}([^A-Za-z0-9]|$)" "(${value_${used}})\\1" expression
        "${expression}")
    endwhile()
    if(NOT expression MATCHES "^[-0-9 ()+*/%<>&|^~]+$")
      message(FATAL_ERROR "${HEADER}:${number}: not an integer expression: ${line}")
    endif()
    math(EXPR value "${expression}")
  else()
    message(FATAL_ERROR "${HEADER}:${number}: a constant on one line, an integer or a "
      "character string, is wanted here: ${line}")
  endif()
  if(DEFINED value_${name})
    message(FATAL_ERROR "${HEADER}:${number}: k${name} again")
  endif()
  set(value_${name} "${value}")
  # kSlotWords: SLOT_WORDS.
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" js_name "${name}")
  string(TOUPPER "${js_name}" js_name)
  string(APPEND module "export const ${js_name} = ${value};\n")
endforeach()

# Rewritten only when it changes, so that nothing is rebuilt for nothing.
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL module)
  file(WRITE ${OUTPUT} "${module}")
endif()
