# The MATLAB plug-in for this platform (orvane.mexa64, .mexw64, .mexmaci64 or .mexmaca64) against
# our own declarations of the host API, linked with the host's libmx, libmex and libmat; the
# stand-in host as those three libraries; and a loader that runs the shared cases through them.
set(ORVANE_MATLAB_LIBDIR "" CACHE PATH
    "Folder of a MATLAB installation's libmx, libmex and libmat to link the plug-in with (bin/glnxa64, extern/lib/win64/mingw64, bin/maci64 or bin/maca64); empty: the stand-in host's")

# The host's interface (our mex.h and the lists of each library's services) is what the plug-in
# is built against; the stand-in host that implements it is a test's and stays under tests/.
set(ORVANE_HOST_API_DIR ${PROJECT_SOURCE_DIR}/src/host)
set(ORVANE_STANDIN_DIR ${PROJECT_SOURCE_DIR}/tests/host)
set(ORVANE_MATLAB_OUT ${PROJECT_BINARY_DIR}/matlab)

# The host services each library supplies, from the lists the Windows stand-ins are made of.
function(orvane_host_services out def)
  file(STRINGS ${def} lines REGEX "^  [A-Za-z_]")
  set(names "")
  foreach(line ${lines})
    string(REGEX MATCH "[A-Za-z_0-9]+" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
orvane_host_services(ORVANE_MX_SERVICES ${ORVANE_HOST_API_DIR}/libmx.def)
orvane_host_services(ORVANE_MEX_SERVICES ${ORVANE_HOST_API_DIR}/libmex.def)

# ---- The stand-in host as a host ships it ---------------------------------------------------
# libmx holds the whole stand-in (arrays, allocator, console, error service, the test controls);
# libmex and libmat only carry their names: libmex's services resolve into libmx (forwarded on
# Windows), and nothing in libmat is called.
add_library(orvane_libmx SHARED ${ORVANE_STANDIN_DIR}/host.cpp)
add_library(orvane_libmex SHARED ${ORVANE_STANDIN_DIR}/library.c)
add_library(orvane_libmat SHARED ${ORVANE_STANDIN_DIR}/library.c)
# Private: the plug-in links the stand-in but must not see tests/.
target_include_directories(orvane_libmx PRIVATE ${ORVANE_STANDIN_DIR} ${ORVANE_HOST_API_DIR})
# The test controls are C++ functions that a loader calls across the library boundary.
set_target_properties(orvane_libmx PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
foreach(lib mx mex mat)
  set_target_properties(orvane_lib${lib} PROPERTIES OUTPUT_NAME ${lib}
    LIBRARY_OUTPUT_DIRECTORY ${ORVANE_MATLAB_OUT} RUNTIME_OUTPUT_DIRECTORY ${ORVANE_MATLAB_OUT}
    ARCHIVE_OUTPUT_DIRECTORY ${ORVANE_MATLAB_OUT})
endforeach()
if(WIN32)
  target_sources(orvane_libmx PRIVATE ${ORVANE_HOST_API_DIR}/libmx.def)
  target_sources(orvane_libmex PRIVATE ${ORVANE_HOST_API_DIR}/libmex.def)
  # Everything of the stand-in itself, and nothing of the run-time libraries linked into it.
  target_link_options(orvane_libmx PRIVATE "LINKER:--export-all-symbols" "LINKER:--exclude-libs,libgcc_eh.a")
  add_dependencies(orvane_libmex orvane_libmx)
elseif(APPLE)
  target_link_libraries(orvane_libmex PRIVATE orvane_libmx)
else()
  target_link_libraries(orvane_libmex PRIVATE "-Wl,--no-as-needed" orvane_libmx)
endif()

# What the plug-in links: a MATLAB installation's libraries, or the stand-ins. On Windows the
# plug-in links import libraries made from the lists of each library's services, so every
# service is imported from the DLL a MATLAB host exports it from.
if(ORVANE_MATLAB_LIBDIR)
  foreach(lib mx mex mat)
    find_library(ORVANE_MATLAB_LIB${lib} NAMES lib${lib}.lib ${lib} lib${lib}
                 PATHS ${ORVANE_MATLAB_LIBDIR} NO_DEFAULT_PATH REQUIRED)
  endforeach()
  set(ORVANE_MATLAB_LINK ${ORVANE_MATLAB_LIBmx} ${ORVANE_MATLAB_LIBmex} ${ORVANE_MATLAB_LIBmat})
elseif(WIN32)
  find_program(ORVANE_DLLTOOL NAMES ${ORVANE_MINGW_PREFIX}-dlltool dlltool REQUIRED)
  set(ORVANE_MATLAB_LINK "")
  foreach(lib mx mex)
    set(implib ${ORVANE_MATLAB_OUT}/imports/lib${lib}.lib)
    add_custom_command(OUTPUT ${implib}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_MATLAB_OUT}/imports
      COMMAND ${ORVANE_DLLTOOL} -d ${ORVANE_HOST_API_DIR}/lib${lib}.def -D lib${lib}.dll -l ${implib}
      DEPENDS ${ORVANE_HOST_API_DIR}/lib${lib}.def VERBATIM)
    list(APPEND ORVANE_MATLAB_LINK ${implib})
  endforeach()
  add_custom_target(orvane_host_imports DEPENDS ${ORVANE_MATLAB_LINK})
else()
  set(ORVANE_MATLAB_LINK orvane_libmx orvane_libmex orvane_libmat)
endif()

# ---- The plug-ins ------------------------------------------------------------------------
orvane_host(orvane_matlab_plugin ${ORVANE_HOST_API_DIR})
if(WIN32)
  set(ORVANE_MEXEXT mexw64)
elseif(APPLE)
  # MATLAB on Apple silicon loads .mexmaca64, on an Intel Mac .mexmaci64: one architecture a file.
  set(arch "${CMAKE_OSX_ARCHITECTURES}")
  if(NOT arch)
    set(arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  if(NOT arch MATCHES "^(arm64|x86_64)$")
    message(FATAL_ERROR "orvane: a MEX file holds one architecture, arm64 or x86_64, not '${arch}'")
  endif()
  if(arch STREQUAL "arm64")
    set(ORVANE_MEXEXT mexmaca64)
  else()
    set(ORVANE_MEXEXT mexmaci64)
  endif()
  set_target_properties(orvane_design orvane_matlab_plugin PROPERTIES OSX_ARCHITECTURES ${arch})
else()
  set(ORVANE_MEXEXT mexa64)
endif()

# <function>_matlab: <function>.mex<platform> in <build>/matlab, exporting mexFunction alone.
foreach(fn ${ORVANE_MEX_FUNCTIONS})
  set(module ${fn}_matlab)
  orvane_entry(entry ${fn})
  add_library(${module} MODULE ${entry})
  target_link_libraries(${module} PRIVATE orvane_matlab_plugin)
  # No run path: the host has its own libraries loaded before it loads a plug-in, and a path of
  # the build machine has no place in the file that is shipped.
  set_target_properties(${module} PROPERTIES OUTPUT_NAME ${fn} PREFIX "" SKIP_BUILD_RPATH ON
    SUFFIX .${ORVANE_MEXEXT}
    LIBRARY_OUTPUT_DIRECTORY ${ORVANE_MATLAB_OUT} RUNTIME_OUTPUT_DIRECTORY ${ORVANE_MATLAB_OUT})
  if(WIN32)
    # dllexport on mexFunction and the list say the same: one export. The compiler's run-time
    # libraries are linked in (the toolchain file's flags), so the DLL needs none beside it.
    target_sources(${module} PRIVATE ${PROJECT_SOURCE_DIR}/src/mex/exports/orvane.def)
    if(NOT ORVANE_MATLAB_LIBDIR)
      add_dependencies(${module} orvane_host_imports)
    endif()
    target_link_libraries(${module} PRIVATE ${ORVANE_MATLAB_LINK})
  elseif(APPLE)
    set_target_properties(${module} PROPERTIES OSX_ARCHITECTURES ${arch})
    set(exports ${PROJECT_SOURCE_DIR}/src/mex/exports/orvane.exp)
    set_target_properties(${module} PROPERTIES LINK_DEPENDS ${exports})
    target_link_options(${module} PRIVATE "LINKER:-exported_symbols_list,${exports}")
    target_link_libraries(${module} PRIVATE ${ORVANE_MATLAB_LINK})
  else()
    set_target_properties(${module} PROPERTIES LINK_DEPENDS ${ORVANE_VERSION_SCRIPT})
    # Hidden visibility still exports template instantiations: the script leaves mexFunction
    # alone, under the node MEX. Every import must be a service of the libraries linked here.
    target_link_options(${module} PRIVATE "LINKER:--version-script=${ORVANE_VERSION_SCRIPT}"
                        "LINKER:--no-undefined")
    # A host lists all three among the plug-in's needs, libmat although nothing in it is called.
    target_link_libraries(${module} PRIVATE "-Wl,--no-as-needed" ${ORVANE_MATLAB_LINK}
                          "-Wl,--as-needed")
  endif()
endforeach()
# The help files beside the binaries, as MATLAB reads them for `help orvane`.
orvane_copy_m_files(orvane_matlab_functions ${ORVANE_MATLAB_OUT})

# ---- The loader ---------------------------------------------------------------------------
# The cases work out their expected values with the plug-in's own cell costs, so the loader holds
# the library and the design too, but not the gateway: the only mexFunction it runs is the one it
# finds in the MEX file.
file(GLOB ORVANE_CASE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/cases/*.cpp)
add_executable(orvane_loader ${PROJECT_SOURCE_DIR}/tests/loader/loader.cpp ${ORVANE_CASE_SOURCES})
target_include_directories(orvane_loader PRIVATE ${PROJECT_SOURCE_DIR}/tests/cases
                           ${PROJECT_SOURCE_DIR}/src/mmatrix ${ORVANE_STANDIN_DIR}
                           ${ORVANE_HOST_API_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(orvane_loader PRIVATE orvane_design orvane_libmx ${CMAKE_DL_LIBS})
set_target_properties(orvane_loader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_MATLAB_OUT})
add_dependencies(orvane_loader orvane_matlab orvane_libmex orvane_libmat)

# ---- Windows from Linux: a second build with the mingw-w64 cross compiler -----------------
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_program(ORVANE_MINGW_CXX x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)
  set(default OFF)
  if(ORVANE_MINGW_CXX AND NOT ORVANE_SANITIZE)
    set(default ON)
  endif()
  option(ORVANE_WINDOWS "Also cross-build orvane.mexw64 with mingw-w64 (in <build>/windows)" ${default})
  if(ORVANE_WINDOWS)
    include(ExternalProject)
    set(ORVANE_WINDOWS_OUT ${PROJECT_BINARY_DIR}/windows/matlab)
    ExternalProject_Add(orvane_windows
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${PROJECT_BINARY_DIR}/windows
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
                 -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                 -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF -DORVANE_OCTAVE=OFF
                 -DORVANE_WERROR=${ORVANE_WERROR}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${ORVANE_WINDOWS_OUT}/orvane.mexw64 ${ORVANE_WINDOWS_OUT}/orvane_loader.exe)
  endif()
endif()

# ---- 64-bit ARM Linux from x86-64: a second build with the aarch64 cross compiler --------
# The plug-in, the loader and the unit tests, run under qemu's user-mode emulation. GoogleTest is
# built from its sources there: the installed one is for this machine only.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  find_program(ORVANE_AARCH64_CXX aarch64-linux-gnu-g++)
  find_program(ORVANE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
  find_path(ORVANE_AARCH64_GTEST_SOURCE googletest/CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH)
  set(default OFF)
  if(ORVANE_AARCH64_CXX AND ORVANE_QEMU_AARCH64 AND ORVANE_AARCH64_GTEST_SOURCE AND ORVANE_TESTS
     AND NOT ORVANE_SANITIZE)
    set(default ON)
  endif()
  option(ORVANE_AARCH64 "Also cross-build for aarch64 Linux and run its tests under qemu (in <build>/aarch64)" ${default})
  if(ORVANE_AARCH64)
    include(ExternalProject)
    set(ORVANE_AARCH64_ROOT /usr/aarch64-linux-gnu)
    set(ORVANE_AARCH64_OUT ${PROJECT_BINARY_DIR}/aarch64/matlab)
    set(ORVANE_AARCH64_UNIT ${PROJECT_BINARY_DIR}/aarch64/tests/orvane_unit)
    ExternalProject_Add(orvane_aarch64
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${PROJECT_BINARY_DIR}/aarch64
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
                 -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                 -DORVANE_OCTAVE=OFF -DORVANE_BENCH=OFF -DORVANE_WINDOWS=OFF
                 -DORVANE_WERROR=${ORVANE_WERROR}
                 -DORVANE_GTEST_SOURCE=${ORVANE_AARCH64_GTEST_SOURCE}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${ORVANE_AARCH64_OUT}/orvane.mexa64 ${ORVANE_AARCH64_OUT}/orvane_loader
                       ${ORVANE_AARCH64_UNIT})
  endif()
endif()
