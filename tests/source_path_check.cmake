# The programs keep no path of the source or build folder (which would make two
# builds in different folders differ): each, without its debugging information
# (which a package strips into its own), holds neither folder's name. Run as
# cmake -DOBJCOPY=... -DWORK_DIR=... -DFOLDERS=a;b -DPROGRAMS=x;y -P this file.

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(program ${PROGRAMS})
  get_filename_component(name ${program} NAME)
  set(stripped ${WORK_DIR}/${name})
  execute_process(COMMAND ${OBJCOPY} --strip-debug ${program} ${stripped}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} --strip-debug ${program} (${result}): ${errors}")
  endif()
  foreach(folder ${FOLDERS})
    file(STRINGS ${stripped} found REGEX "${folder}")
    if(found)
      list(GET found 0 first)
      message(FATAL_ERROR "${name} names ${folder}: ${first}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
