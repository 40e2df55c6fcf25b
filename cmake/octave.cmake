# orvane.mex for GNU Octave: Octave's own mex.h; the host services resolve at load time.
find_program(ORVANE_MKOCTFILE mkoctfile REQUIRED)
execute_process(COMMAND ${ORVANE_MKOCTFILE} -p OCTINCLUDEDIR
                OUTPUT_VARIABLE ORVANE_OCTAVE_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
find_program(ORVANE_OCTAVE_CLI octave-cli REQUIRED)

orvane_host(orvane_octave_plugin ${ORVANE_OCTAVE_INCLUDE})
add_library(orvane_octave MODULE)
target_link_libraries(orvane_octave PRIVATE orvane_octave_plugin)
set_target_properties(orvane_octave PROPERTIES
  OUTPUT_NAME orvane PREFIX "" SUFFIX ".mex"
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/octave
  LINK_DEPENDS ${ORVANE_VERSION_SCRIPT})
# Hidden visibility still leaves template instantiations exported; the script keeps mexFunction.
target_link_options(orvane_octave PRIVATE "LINKER:--version-script=${ORVANE_VERSION_SCRIPT}")

# The plug-in exports mexFunction and nothing else.
if(ORVANE_TESTS)
  find_program(ORVANE_NM nm REQUIRED)
  add_test(NAME octave.exports
           COMMAND sh -c "test \"$(${ORVANE_NM} -D --defined-only $0 | awk '$2 ~ /[TtWwVviu]/ {print $3}')\" = mexFunction@@MEX"
                   $<TARGET_FILE:orvane_octave>)
endif()
