# Cross-compiling for 64-bit ARM Linux with Debian's aarch64 compiler; binaries run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ORVANE_AARCH64_PREFIX aarch64-linux-gnu)
set(ORVANE_AARCH64_ROOT /usr/${ORVANE_AARCH64_PREFIX})

find_program(CMAKE_C_COMPILER NAMES ${ORVANE_AARCH64_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ORVANE_AARCH64_PREFIX}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH ${ORVANE_AARCH64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the target's programs through user-mode emulation, with the
# target's C library and loader taken from the cross root (the runner the top-level tests use).
find_program(ORVANE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(ORVANE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/loader/qemu-run.sh
      ${ORVANE_QEMU_AARCH64} ${ORVANE_AARCH64_ROOT})
endif()
