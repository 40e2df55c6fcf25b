# orvane.mex<arch> built against an installed MATLAB's own headers and libraries (FindMatlab),
# in <build>/findmatlab.
find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY MAT_LIBRARY)
# The help file goes beside the binary; it is no source to compile (CMake takes .m for Objective-C).
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/mex/orvane.m PROPERTIES HEADER_FILE_ONLY ON)
matlab_add_mex(NAME orvane_findmatlab MODULE OUTPUT_NAME orvane R2017b
               SRC ${ORVANE_MEX_SOURCES} ${ORVANE_MMATRIX_SOURCES}
               DOCUMENTATION ${PROJECT_SOURCE_DIR}/src/mex/orvane.m
               LINK_TO orvane_design ${Matlab_MAT_LIBRARY})
target_include_directories(orvane_findmatlab PRIVATE ${PROJECT_SOURCE_DIR}/src/mmatrix)
# The 32-bit-dimension API the plug-in is written for (mxCreateDoubleMatrix_700), the one that
# mex -compatibleArrayDims selects.
target_compile_definitions(orvane_findmatlab PRIVATE MX_COMPAT_32)
set_target_properties(orvane_findmatlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/findmatlab)
# orvane_sort.m, a plain function file, beside the binary and its help.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/findmatlab/orvane_sort.m
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/mex/orvane_sort.m
          ${PROJECT_BINARY_DIR}/findmatlab/orvane_sort.m
  DEPENDS ${PROJECT_SOURCE_DIR}/src/mex/orvane_sort.m VERBATIM)
add_custom_target(orvane_findmatlab_sort ALL DEPENDS ${PROJECT_BINARY_DIR}/findmatlab/orvane_sort.m)
