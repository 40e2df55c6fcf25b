# Script mode: lays out the Octave package in BINARY_DIR/octave_package/NAME and packs NAME.tar.gz.
# Sources, include folders and flags come from build.cmake, written at configure time.
include(${BINARY_DIR}/octave_package/build.cmake)
set(top ${BINARY_DIR}/octave_package)
set(stage ${top}/${NAME})
set(src ${SOURCE_DIR}/src)
file(REMOVE_RECURSE ${stage})

configure_file(${SOURCE_DIR}/package/octave/DESCRIPTION.in ${stage}/DESCRIPTION @ONLY)
# The functions on the path once the package is loaded: every help file of src/mex.
file(GLOB help ${src}/mex/*.m)
set(ORVANE_INDEX_FUNCTIONS)
foreach(m ${help})
  get_filename_component(fn ${m} NAME_WE)
  string(APPEND ORVANE_INDEX_FUNCTIONS " ${fn}")
endforeach()
string(STRIP "${ORVANE_INDEX_FUNCTIONS}" ORVANE_INDEX_FUNCTIONS)
configure_file(${SOURCE_DIR}/package/octave/INDEX.in ${stage}/INDEX @ONLY)
# The licence is the sources' own: one text, so the package's can never differ from it.
configure_file(${SOURCE_DIR}/LICENSE ${stage}/COPYING COPYONLY)
file(COPY ${SOURCE_DIR}/package/octave/Makefile DESTINATION ${stage}/src)
# Each MEX function's one export, made from the template as the build makes it.
foreach(FUNCTION ${FUNCTIONS})
  configure_file(${SOURCE_DIR}/src/mex/entry.cpp.in ${stage}/src/entry/${FUNCTION}.cpp @ONLY)
endforeach()
file(GLOB parts LIST_DIRECTORIES true ${src}/*)
# Our own declarations of a MATLAB host are no part of it: mkoctfile brings Octave's mex.h.
list(FILTER parts EXCLUDE REGEX "/host$")
file(COPY ${parts} DESTINATION ${stage}/src)
# The Octave examples go in a folder of their own, off the path pkg load sets: their names
# (biawgn, polar_combine, ...) are no part of the package's.
file(GLOB examples ${SOURCE_DIR}/examples/*.m)
file(COPY ${examples} DESTINATION ${stage}/inst/examples)

# Paths inside the package are relative to its src folder; the host's include folder is
# mkoctfile's business.
function(relative out)
  set(list)
  foreach(path ${ARGN})
    file(RELATIVE_PATH rel ${src} ${path})
    if(NOT rel MATCHES "^\\.\\./")
      list(APPEND list ${rel})
    endif()
  endforeach()
  set(${out} ${list} PARENT_SCOPE)
endfunction()
relative(sources ${SOURCES})
relative(includes ${INCLUDES})
list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|cxx)$")
list(TRANSFORM includes PREPEND -I)
if(includes STREQUAL "")
  message(FATAL_ERROR "no include folder of the plug-in lies under src")
endif()
file(RELATIVE_PATH version_script ${src} ${VERSION_SCRIPT})

set(flags)
if(EXTENSIONS)
  list(APPEND flags -std=gnu++${STANDARD})
else()
  list(APPEND flags -std=c++${STANDARD})
endif()
if(VISIBILITY)
  list(APPEND flags -fvisibility=${VISIBILITY})
endif()
if(INLINES_HIDDEN)
  list(APPEND flags -fvisibility-inlines-hidden)
endif()
list(APPEND flags ${OPTIONS})
foreach(d ${DEFINITIONS})
  list(APPEND flags -D${d})
endforeach()

list(JOIN sources " " sources)
list(JOIN includes " " includes)
list(JOIN flags " " flags)
list(JOIN FUNCTIONS " " functions)
file(WRITE ${stage}/src/flags.mk
"# Written by orvane's CMake build: what it compiles, and how. Each function's MEX file is
# mex/<function>.cpp with the sources every one of them shares.
ORVANE_SOURCES = ${sources}
ORVANE_FUNCTIONS = ${functions}
ORVANE_INCLUDES = ${includes}
ORVANE_CXXFLAGS = ${flags}
ORVANE_VERSION_SCRIPT = ${version_script}
")

file(REMOVE ${BINARY_DIR}/${NAME}.tar.gz)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${BINARY_DIR}/${NAME}.tar.gz --format=gnutar
                        --mtime=${ORVANE_PACKAGE_DATE} ${NAME}
                WORKING_DIRECTORY ${top} COMMAND_ERROR_IS_FATAL ANY)
