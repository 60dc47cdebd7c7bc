# Writes the site's service worker (vorpax-service-worker.js in SITE) from its
# source, TEMPLATE: "@FILES@" becomes the files it keeps for offline play (FILES,
# comma-separated, in SITE) and "@VERSION@" the first 16 hex digits of a
# SHA-256 over their names and contents, so that the worker changes, and the
# browser updates it, whenever one of them does. Any other file in SITE is one
# the page no longer has (a file renamed or dropped since an earlier build) and
# is removed, so that the folder holds the page and nothing else.
#
#   cmake -DSITE=DIR -DFILES=a,b,... -DTEMPLATE=FILE -P site_worker.cmake

cmake_minimum_required(VERSION 3.20)
if(NOT SITE OR NOT FILES OR NOT TEMPLATE)
  message(FATAL_ERROR "usage: cmake -DSITE=DIR -DFILES=a,b,... -DTEMPLATE=FILE -P site_worker.cmake")
endif()
string(REPLACE "," ";" files "${FILES}")
set(digests "")
foreach(file ${files})
  if(NOT EXISTS ${SITE}/${file})
    message(FATAL_ERROR "${SITE}/${file} is missing")
  endif()
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 version)

file(READ ${TEMPLATE} worker)
foreach(placeholder "\"@FILES@\"" "\"@VERSION@\"")
  string(FIND "${worker}" ${placeholder} at)
  if(at LESS 0)
    message(FATAL_ERROR "${TEMPLATE} has no ${placeholder}")
  endif()
endforeach()
string(REPLACE "\"@FILES@\"" "\"${FILES}\"" worker "${worker}")
string(REPLACE "\"@VERSION@\"" "\"${version}\"" worker "${worker}")
file(WRITE ${SITE}/vorpax-service-worker.js.new "${worker}")
file(RENAME ${SITE}/vorpax-service-worker.js.new ${SITE}/vorpax-service-worker.js)

file(GLOB present RELATIVE ${SITE} ${SITE}/*)
foreach(name ${present})
  if(NOT name IN_LIST files AND NOT name STREQUAL "vorpax-service-worker.js")
    file(REMOVE_RECURSE ${SITE}/${name})
  endif()
endforeach()
