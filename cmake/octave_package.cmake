# For Octave users: the help file beside orvane.mex, and the package orvane-<version>.tar.gz that
# `pkg install` compiles with the machine's mkoctfile.

set(ORVANE_HELP ${PROJECT_SOURCE_DIR}/src/mex/orvane.m)

# The package compiles what orvane.mex is linked from (the gateway and the library, the design
# unit), with the plug-in's language level, visibility, options, definitions and include folders (those
# it takes from the others included); the archive is staged from the source tree at build time.
set(ORVANE_PACKAGE_NAME orvane-${PROJECT_VERSION})
set(ORVANE_PACKAGE ${PROJECT_BINARY_DIR}/${ORVANE_PACKAGE_NAME}.tar.gz)
string(TIMESTAMP ORVANE_PACKAGE_DATE "%Y-%m-%d" UTC)
set(core orvane_octave_plugin)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/octave_package/build.cmake CONTENT
"set(SOURCES \"$<TARGET_PROPERTY:${core},SOURCES>;$<TARGET_PROPERTY:orvane_design,SOURCES>\")
set(FUNCTIONS \"${ORVANE_MEX_FUNCTIONS}\")
set(INCLUDES \"$<TARGET_PROPERTY:${core},INCLUDE_DIRECTORIES>\")
set(OPTIONS \"$<TARGET_PROPERTY:${core},COMPILE_OPTIONS>\")
set(DEFINITIONS \"$<TARGET_PROPERTY:${core},COMPILE_DEFINITIONS>\")
set(STANDARD \"$<TARGET_PROPERTY:${core},CXX_STANDARD>\")
set(EXTENSIONS \"$<BOOL:$<TARGET_PROPERTY:${core},CXX_EXTENSIONS>>\")
set(VISIBILITY \"$<TARGET_PROPERTY:${core},CXX_VISIBILITY_PRESET>\")
set(INLINES_HIDDEN \"$<BOOL:$<TARGET_PROPERTY:${core},VISIBILITY_INLINES_HIDDEN>>\")
set(VERSION_SCRIPT \"${ORVANE_VERSION_SCRIPT}\")
")
file(GLOB_RECURSE ORVANE_PACKAGE_INPUTS CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/* ${PROJECT_SOURCE_DIR}/package/octave/*
     ${PROJECT_SOURCE_DIR}/examples/*.m ${PROJECT_SOURCE_DIR}/LICENSE)
add_custom_command(
  OUTPUT ${ORVANE_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${PROJECT_BINARY_DIR}
          -DNAME=${ORVANE_PACKAGE_NAME} -DPROJECT_VERSION=${PROJECT_VERSION}
          -DORVANE_PACKAGE_DATE=${ORVANE_PACKAGE_DATE}
          -P ${PROJECT_SOURCE_DIR}/cmake/stage_octave_package.cmake
  DEPENDS ${ORVANE_PACKAGE_INPUTS} ${PROJECT_BINARY_DIR}/octave_package/build.cmake
          ${PROJECT_SOURCE_DIR}/cmake/stage_octave_package.cmake
  COMMENT "Octave package ${ORVANE_PACKAGE_NAME}.tar.gz")
add_custom_target(octave_package ALL DEPENDS ${ORVANE_PACKAGE})

if(ORVANE_TESTS)
  # pkg install into a temporary prefix, then pkg load, help and a call in a fresh octave-cli.
  add_test(NAME octave.package
           COMMAND ${ORVANE_OCTAVE_CLI} --quiet --norc --no-history
                   ${PROJECT_SOURCE_DIR}/tests/package/install.m ${ORVANE_PACKAGE}
                   $<TARGET_FILE:orvane_octave> ${ORVANE_NM})
  # Every identifier the MEX hosts can raise (the faults with MATLAB's words) is in a help file,
  # and every identifier a help file names is one the hosts can raise (or the help file's own
  # orvane:notCompiled).
  add_test(NAME octave.help_errors
           COMMAND sh -c [=[
faults=$0
ids=$("$faults" | awk '$2 == "matlab" && $1 != "-" {print $1}' | sort -u)
test -n "$ids" || { echo "no error identifier in the table of faults"; exit 1; }
for id in $ids; do
  grep -q "^%.*$id" "$@" || { echo "no help file lists $id"; exit 1; }
done
for help in "$@"; do
  for id in $(grep -h '^%[^!]' "$help" | grep -oE 'orvane:[A-Za-z]+' | sort -u); do
    [ "$id" = orvane:notCompiled ] || printf '%s\n' $ids | grep -qx "$id" ||
      { echo "the help in $help names $id, which no MEX function raises"; exit 1; }
  done
done]=] $<TARGET_FILE:orvane_faults> ${ORVANE_M_FILES})
  # The README's error table lists exactly the identifiers the help files list: the help is the
  # one source, the table its copy.
  add_test(NAME readme.errors
           COMMAND sh -c [=[
help=$(grep -h '^%[^!]' "$@" | grep -oE 'orvane:[A-Za-z]+' | sort -u)
table=$(grep -oE '^\| `orvane:[A-Za-z]+` \|' "$0" | grep -oE 'orvane:[A-Za-z]+' | sort -u)
test -n "$help" || { echo "no identifier in the help"; exit 1; }
test "$help" = "$table" || { echo "the help lists:"; echo "$help"; echo "the README's table:"; echo "$table"; exit 1; }
]=] ${PROJECT_SOURCE_DIR}/README.md ${ORVANE_M_FILES})
endif()
