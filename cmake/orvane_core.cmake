# The library and the gateway, compiled once per host: each host brings its own mex.h.
file(GLOB ORVANE_MMATRIX_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/mmatrix/*.cpp)
set(ORVANE_PLUGIN_SOURCES
    ${PROJECT_SOURCE_DIR}/src/plugin/orvane.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/design.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/table_path.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/monotone_path.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/penalty_path.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/order.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/kernels.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/team.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/thread_posix.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/thread_win32.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/interrupt.cpp
    ${PROJECT_SOURCE_DIR}/src/plugin/machine.cpp)

# The same inputs give the same bits on every build: no contraction into fused multiply-adds
# (GCC and Clang: -ffp-contract=off; MSVC: /fp:precise, which since Visual Studio 2022 contracts
# only when /fp:contract asks). A requirement of every target that computes, and of the programs
# that compare bits with one (orvane_strict_fp).
set(ORVANE_STRICT_FP $<IF:$<CXX_COMPILER_ID:MSVC>,/fp:precise,-ffp-contract=off>)
add_library(orvane_strict_fp INTERFACE)
target_compile_options(orvane_strict_fp INTERFACE ${ORVANE_STRICT_FP})

# orvane_core(<target> <dir of the host's mex.h>): an object library of the whole plug-in.
function(orvane_core target mex_include_dir)
  add_library(${target} OBJECT ${ORVANE_MMATRIX_SOURCES} ${ORVANE_PLUGIN_SOURCES})
  # On the target itself, so the Octave package, which compiles with its options, has it too.
  target_compile_options(${target} PUBLIC ${ORVANE_STRICT_FP})
  target_include_directories(${target}
    PUBLIC ${PROJECT_SOURCE_DIR}/src/mmatrix ${PROJECT_SOURCE_DIR}/src/plugin
    PRIVATE ${mex_include_dir})
  # Callers (tests) see the same host declarations.
  target_include_directories(${target} INTERFACE ${mex_include_dir})
endfunction()

set(ORVANE_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/src/plugin/exports/orvane.map)
