# The MEX functions built against an installed MATLAB's own headers and libraries (FindMatlab),
# in <build>/findmatlab.
find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY MAT_LIBRARY)
foreach(fn ${ORVANE_MEX_FUNCTIONS})
  # The help file goes beside the binary; it is no source to compile (CMake takes .m for
  # Objective-C).
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/mex/${fn}.m PROPERTIES HEADER_FILE_ONLY ON)
  orvane_entry(entry ${fn})
  matlab_add_mex(NAME ${fn}_findmatlab MODULE OUTPUT_NAME ${fn} R2017b
                 SRC ${entry} ${ORVANE_MEX_SOURCES} ${ORVANE_MMATRIX_SOURCES}
                 DOCUMENTATION ${PROJECT_SOURCE_DIR}/src/mex/${fn}.m
                 LINK_TO orvane_design ${Matlab_MAT_LIBRARY})
  target_include_directories(${fn}_findmatlab PRIVATE ${PROJECT_SOURCE_DIR}/src/mmatrix
                             ${PROJECT_SOURCE_DIR}/src/mex)
  # The 32-bit-dimension API the plug-in is written for (mxCreateDoubleMatrix_700), the one that
  # mex -compatibleArrayDims selects.
  target_compile_definitions(${fn}_findmatlab PRIVATE MX_COMPAT_32)
  set_target_properties(${fn}_findmatlab PROPERTIES
                        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/findmatlab)
endforeach()
# Every .m file beside the binaries: their help and the plain function files.
orvane_copy_m_files(orvane_findmatlab_functions ${PROJECT_BINARY_DIR}/findmatlab)
