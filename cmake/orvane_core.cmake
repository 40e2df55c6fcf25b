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

# The matrix library (its logarithm is the design unit's) and the gateway.
file(GLOB ORVANE_MMATRIX_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/mmatrix/*.cpp)
list(FILTER ORVANE_MMATRIX_SOURCES EXCLUDE REGEX "/logarithm\\.cpp$")
file(GLOB ORVANE_MEX_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/mex/*.cpp)

# orvane_host(<target> <dir of the host's mex.h>): the matrix library and the gateway compiled for
# that host, an object library; what links it links the design unit too.
function(orvane_host target mex_include_dir)
  add_library(${target} OBJECT ${ORVANE_MMATRIX_SOURCES} ${ORVANE_MEX_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src/mmatrix ${mex_include_dir})
  target_link_libraries(${target} PUBLIC orvane_design)
endfunction()

set(ORVANE_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/src/mex/exports/orvane.map)
