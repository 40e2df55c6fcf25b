# Checks that meson.build compiles the design unit the CMake build compiles: every source in
# SOURCES (|-separated) that reaches no host (includes none of mex.h, mmatrix.h and the host's
# interrupt state, interrupt.h), and nothing else.
# Run as: cmake -DROOT=<tree> -DSOURCES=<a|b|...> -P same_sources.cmake
string(REPLACE "|" ";" sources "${SOURCES}")
set(cmake_list "")
foreach(source ${sources})
  file(STRINGS ${source} host REGEX "^#include \"(mex|mmatrix|interrupt)\\.h\"")
  if(NOT host)
    file(RELATIVE_PATH relative ${ROOT} ${source})
    list(APPEND cmake_list ${relative})
  endif()
endforeach()

file(STRINGS ${ROOT}/meson.build lines REGEX "^ *'src/.*\\.cpp',?$")
set(meson_list "")
foreach(line ${lines})
  string(REGEX REPLACE "^ *'([^']*)'.*" "\\1" source "${line}")
  list(APPEND meson_list ${source})
endforeach()

list(SORT cmake_list)
list(SORT meson_list)
if(NOT cmake_list STREQUAL meson_list)
  message(FATAL_ERROR "meson.build's design unit differs from the CMake build's:\n"
                      "  CMake: ${cmake_list}\n  meson: ${meson_list}")
endif()
list(LENGTH cmake_list count)
message(STATUS "meson.build compiles the same ${count} sources of the design unit")
