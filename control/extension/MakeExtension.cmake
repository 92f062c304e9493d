# Writes the browser extension, ready to load or pack, for the portal origins given: the manifest
# from manifest.json.in with both content scripts matching exactly those origins, and the scripts.
# The build runs it with VELMORA_PORTAL_ORIGINS (control/CMakeLists.txt); the demo and the browser
# test run it for the port they serve on:
#   cmake -DORIGINS=https://portal.example.com[,ORIGIN...] -DOUTPUT=FOLDER -P MakeExtension.cmake
# An origin is scheme://host[:port] with no path and no wildcard: a page of any other origin must
# not reach the launch control. A loopback origin needs its port: without one it would match every
# local web service on the machine.
if(NOT DEFINED ORIGINS OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DORIGINS=ORIGIN[,ORIGIN...] -DOUTPUT=FOLDER -P MakeExtension.cmake")
endif()
string(REPLACE "," ";" origin_list "${ORIGINS}")
set(matches "")
foreach(origin IN LISTS origin_list)
  string(STRIP "${origin}" origin)
  if(origin STREQUAL "")
    continue()
  endif()
  if(NOT origin MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR "MakeExtension: '${origin}' is not an origin scheme://host[:port] (http or https)")
  endif()
  if(origin MATCHES "^https?://(127\\.[0-9.]+|localhost)$")
    message(FATAL_ERROR "MakeExtension: the loopback origin '${origin}' needs its port")
  endif()
  if(NOT matches STREQUAL "")
    string(APPEND matches ", ")
  endif()
  string(APPEND matches "\"${origin}/*\"")
endforeach()
if(matches STREQUAL "")
  message(FATAL_ERROR "MakeExtension: no portal origin given")
endif()

set(source "${CMAKE_CURRENT_LIST_DIR}")
file(READ "${source}/manifest.json.in" manifest)
string(REPLACE "@PORTAL_MATCHES@" "${matches}" manifest "${manifest}")
file(MAKE_DIRECTORY "${OUTPUT}")
# Written only when it changes, so a build does not rewrite it every time.
set(target "${OUTPUT}/manifest.json")
set(old "")
if(EXISTS "${target}")
  file(READ "${target}" old)
endif()
if(NOT old STREQUAL manifest)
  file(WRITE "${target}" "${manifest}")
endif()
foreach(script background.js bridge.js page-api.js)
  file(COPY_FILE "${source}/${script}" "${OUTPUT}/${script}" ONLY_IF_DIFFERENT)
endforeach()
