# The web page: build-web/ holds index.html, the page's scripts, vorpax.js and
# vorpax.wasm (the program, run in a Web Worker), vorpax-audio.wasm (the
# speaker's square wave, run in an AudioWorklet) and the console font. Included
# by CMakeLists.txt when the compiler is emscripten's.

# Exceptions are caught (the program's resume mechanism throws), and every
# target is optimised for speed (-O2 in the preset: the picture is drawn in
# the worker, and -Os leaves its inner loops many times slower).
target_compile_options(vorpax_flags INTERFACE -fexceptions)
target_link_options(vorpax_flags INTERFACE -fexceptions)

vorpax_library(audio USES vorpax_platform SOURCES beeping_speaker.cpp square_wave.cpp
  wave_schedule.cpp)
vorpax_library(picture USES vorpax_platform vorpax_pc SOURCES font.cpp picture.cpp)
vorpax_library(live USES vorpax_platform SOURCES key_inbox.cpp live_pacer.cpp)
vorpax_library(web USES vorpax_platform vorpax_pc vorpax_picture vorpax_audio vorpax_headless
  vorpax_live SOURCES web_bridge.cpp web_display.cpp web_input.cpp web_keys.cpp
  web_shared.cpp web_speaker.cpp web_system.cpp)

# The program: vorpax.js, a factory (createVorpax) for the worker, and vorpax.wasm.
add_executable(vorpax-web ${CMAKE_SOURCE_DIR}/src/main/vorpax-web.cpp)
set_target_properties(vorpax-web PROPERTIES OUTPUT_NAME vorpax SUFFIX .js)
target_link_libraries(vorpax-web PRIVATE vorpax_web vorpax_flow vorpax_flags)
target_link_options(vorpax-web PRIVATE -sENVIRONMENT=worker -sMODULARIZE=1
  -sEXPORT_NAME=createVorpax -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB
  -sEXPORTED_FUNCTIONS=_malloc,_free,_vorpaxWebRun -sEXPORTED_RUNTIME_METHODS=HEAPU8
  --no-entry)

# The speaker's square wave for the page's audio worklet: vorpax-audio.wasm, a
# standalone module without JavaScript glue that vorpax-audio.js instantiates
# itself. Built from the sources, not the libraries: it throws nothing, and the
# exceptions of the program would need glue.
add_executable(vorpax-audio ${CMAKE_SOURCE_DIR}/src/web/audio_worklet_main.cpp
  ${CMAKE_SOURCE_DIR}/src/web/web_sound.cpp ${CMAKE_SOURCE_DIR}/src/audio/sound_queue.cpp
  ${CMAKE_SOURCE_DIR}/src/audio/square_wave.cpp ${CMAKE_SOURCE_DIR}/src/audio/wave_schedule.cpp)
set_target_properties(vorpax-audio PROPERTIES SUFFIX .wasm)
target_include_directories(vorpax-audio PRIVATE
  $<TARGET_PROPERTY:vorpax_audio,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:vorpax_web,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(vorpax-audio PRIVATE vorpax_platform)
target_compile_options(vorpax-audio PRIVATE -Wall -Wextra -Wpedantic -fno-exceptions)
target_link_options(vorpax-audio PRIVATE -fno-exceptions -sSTANDALONE_WASM --no-entry
  -sEXPORTED_FUNCTIONS=_vorpaxAudioOpen,_vorpaxAudioEvent,_vorpaxAudioRender,_vorpaxAudioLateEvents,_vorpaxAudioDroppedEvents,_vorpaxAudioLatency,_vorpaxAudioSetLatency
  -sTOTAL_STACK=64KB -sINITIAL_MEMORY=1MB -sALLOW_MEMORY_GROWTH=1 -sMALLOC=emmalloc -sFILESYSTEM=0)

# The page's own files and the font, copied as they are.
set(web_page_files index.html vorpax-audio.js vorpax-isolation.js vorpax-page.js vorpax-sound.js
  vorpax-worker.js)
set(web_outputs "")
foreach(file ${web_page_files})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/web/page/${file} ${CMAKE_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/web/page/${file} VERBATIM)
  list(APPEND web_outputs ${CMAKE_BINARY_DIR}/${file})
endforeach()
set(VORPAX_WEB_FONT /usr/share/consolefonts/Uni2-VGA8.psf.gz CACHE FILEPATH
  "The console font the page draws with (Debian's console-setup-linux)")
if(NOT EXISTS ${VORPAX_WEB_FONT})
  message(FATAL_ERROR "The console font ${VORPAX_WEB_FONT} is missing: install console-setup-linux")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/font.psf.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${VORPAX_WEB_FONT} ${CMAKE_BINARY_DIR}/font.psf.gz
  DEPENDS ${VORPAX_WEB_FONT} VERBATIM)
list(APPEND web_outputs ${CMAKE_BINARY_DIR}/font.psf.gz)
add_custom_target(vorpax_web_page ALL DEPENDS ${web_outputs})

# A check of the build itself, for the tests (checks/, not part of the page):
# the headless run and the number parser, compiled for Node.js.
add_executable(vorpax-web-check ${CMAKE_SOURCE_DIR}/tests/web/web_build_check.cpp)
set_target_properties(vorpax-web-check PROPERTIES SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/checks)
target_link_libraries(vorpax-web-check PRIVATE vorpax_flow vorpax_headless vorpax_flags)
target_link_options(vorpax-web-check PRIVATE -sENVIRONMENT=node -sMODULARIZE=1
  -sEXPORT_NAME=createWebCheck -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=_malloc,_free,_vorpaxCheckRun,_vorpaxCheckNumbers
  -sEXPORTED_RUNTIME_METHODS=HEAPU8 --no-entry)
