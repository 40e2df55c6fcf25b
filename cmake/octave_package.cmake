# For Octave users: the help file beside orvane.mex.

# help orvane reads the comment of an .m file of the same name; the MEX beside it still runs.
set(ORVANE_HELP ${PROJECT_SOURCE_DIR}/src/plugin/orvane.m)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/octave/orvane.m
                   COMMAND ${CMAKE_COMMAND} -E copy ${ORVANE_HELP} ${PROJECT_BINARY_DIR}/octave/orvane.m
                   DEPENDS ${ORVANE_HELP})
add_custom_target(orvane_octave_help ALL DEPENDS ${PROJECT_BINARY_DIR}/octave/orvane.m)

if(ORVANE_TESTS)
  # Every error identifier the plug-in raises is in its help.
  add_test(NAME octave.help_errors
           COMMAND sh -c [=[
ids=$(grep -rhoE '"orvane:[A-Za-z]+"' "$0" | tr -d '"' | sort -u)
test -n "$ids" || { echo "no error identifier found in $0"; exit 1; }
for id in $ids; do
  grep -q "^%.*$id" "$1" || { echo "the help in $1 does not list $id"; exit 1; }
done]=] ${PROJECT_SOURCE_DIR}/src ${ORVANE_HELP})
endif()
