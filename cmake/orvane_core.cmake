# The build's parts: the design unit with the platform layer (one static library every binary
# links), and the matrix library with the gateway, compiled once per host (each host brings its
# own mex.h).

# The same inputs give the same bits on every build: no contraction into fused multiply-adds
# (GCC and Clang: -ffp-contract=off; MSVC: /fp:precise, which since Visual Studio 2022 contracts
# only when /fp:contract asks). A usage requirement of the design unit, and of the programs that
# compare bits with it (orvane_strict_fp).
set(ORVANE_STRICT_FP $<IF:$<CXX_COMPILER_ID:MSVC>,/fp:precise,-ffp-contract=off>)
add_library(orvane_strict_fp INTERFACE)
target_compile_options(orvane_strict_fp INTERFACE ${ORVANE_STRICT_FP})

# The design unit and the platform layer, from the list meson reads too.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/unit_sources.txt ORVANE_UNIT_SOURCES REGEX "^[^#]")
list(TRANSFORM ORVANE_UNIT_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/unit_sources.txt)
add_library(orvane_design STATIC ${ORVANE_UNIT_SOURCES})
set_target_properties(orvane_design PROPERTIES POSITION_INDEPENDENT_CODE ON
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(orvane_design PUBLIC ${ORVANE_STRICT_FP})
target_include_directories(orvane_design PUBLIC ${PROJECT_SOURCE_DIR}/src/design
                           ${PROJECT_SOURCE_DIR}/src/platform
                           PRIVATE ${PROJECT_SOURCE_DIR}/src/mmatrix)
find_package(Threads REQUIRED)
target_link_libraries(orvane_design PUBLIC Threads::Threads)

# The matrix library (its logarithm is the design unit's) and the MEX functions: each
# src/mex/<name>.cpp but the shared gateway.cpp is the gateway of one MEX file, <name>.m its help
# (the other .m files there are plain function files that go beside them), and the file's one
# export, mexFunction, is made from src/mex/entry.cpp.in.
file(GLOB ORVANE_MMATRIX_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/mmatrix/*.cpp)
list(FILTER ORVANE_MMATRIX_SOURCES EXCLUDE REGEX "/logarithm\\.cpp$")
file(GLOB ORVANE_MEX_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/mex/*.cpp)
set(ORVANE_MEX_FUNCTIONS)
foreach(source ${ORVANE_MEX_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  if(NOT name STREQUAL "gateway")
    list(APPEND ORVANE_MEX_FUNCTIONS ${name})
    set(FUNCTION ${name})
    configure_file(${PROJECT_SOURCE_DIR}/src/mex/entry.cpp.in
                   ${PROJECT_BINARY_DIR}/mex_entries/${name}.cpp @ONLY)
  endif()
endforeach()
file(GLOB ORVANE_M_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/mex/*.m)

# orvane_host(<target> <dir of the host's mex.h>): the matrix library and every MEX function's
# gateway compiled for that host, an object library; what links it links the design unit too.
function(orvane_host target mex_include_dir)
  add_library(${target} OBJECT ${ORVANE_MMATRIX_SOURCES} ${ORVANE_MEX_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src/mmatrix
                             ${PROJECT_SOURCE_DIR}/src/mex ${mex_include_dir})
  target_link_libraries(${target} PUBLIC orvane_design)
endfunction()

# orvane_entry(<function>): the source of the MEX file's export of that function.
function(orvane_entry out fn)
  set(${out} ${PROJECT_BINARY_DIR}/mex_entries/${fn}.cpp PARENT_SCOPE)
endfunction()

# orvane_copy_m_files(<target> <folder>): every .m file of src/mex into the folder, again whenever
# one changes, as the target <target>.
function(orvane_copy_m_files target folder)
  set(copies)
  foreach(m ${ORVANE_M_FILES})
    get_filename_component(name ${m} NAME)
    add_custom_command(OUTPUT ${folder}/${name}
                       COMMAND ${CMAKE_COMMAND} -E copy ${m} ${folder}/${name}
                       DEPENDS ${m} VERBATIM)
    list(APPEND copies ${folder}/${name})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${copies})
endfunction()

set(ORVANE_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/src/mex/exports/orvane.map)
