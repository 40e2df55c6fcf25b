# orvane.mex for GNU Octave: Octave's own mex.h; the host services resolve at load time.
find_program(ORVANE_MKOCTFILE mkoctfile REQUIRED)
execute_process(COMMAND ${ORVANE_MKOCTFILE} -p OCTINCLUDEDIR
                OUTPUT_VARIABLE ORVANE_OCTAVE_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
find_program(ORVANE_OCTAVE_CLI octave-cli REQUIRED)

orvane_host(orvane_octave_plugin ${ORVANE_OCTAVE_INCLUDE})
# <function>_octave: <function>.mex in <build>/octave.
foreach(fn ${ORVANE_MEX_FUNCTIONS})
  orvane_entry(entry ${fn})
  add_library(${fn}_octave MODULE ${entry})
  target_link_libraries(${fn}_octave PRIVATE orvane_octave_plugin)
  set_target_properties(${fn}_octave PROPERTIES
    OUTPUT_NAME ${fn} PREFIX "" SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/octave
    LINK_DEPENDS ${ORVANE_VERSION_SCRIPT})
  # Hidden visibility still leaves template instantiations exported; the script keeps mexFunction.
  target_link_options(${fn}_octave PRIVATE "LINKER:--version-script=${ORVANE_VERSION_SCRIPT}")
endforeach()
# The help files beside the binaries (help orvane reads orvane.m; orvane.mex runs).
orvane_copy_m_files(orvane_octave_help ${PROJECT_BINARY_DIR}/octave)

# Each plug-in exports mexFunction and nothing else.
if(ORVANE_TESTS)
  find_program(ORVANE_NM nm REQUIRED)
  foreach(fn ${ORVANE_MEX_FUNCTIONS})
    add_test(NAME octave.exports.${fn}
             COMMAND sh -c "test \"$(${ORVANE_NM} -D --defined-only $0 | awk '$2 ~ /[TtWwVviu]/ {print $3}')\" = mexFunction@@MEX"
                     $<TARGET_FILE:${fn}_octave>)
  endforeach()
endif()
