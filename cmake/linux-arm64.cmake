# Cross-builds the Linux program for 64-bit Arm (arm64) and runs what it builds under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARVIK_TRIPLET aarch64-linux-gnu)
set(TARVIK_DEBIAN_ARCHITECTURE arm64)
set(TARVIK_QEMU_ARCHITECTURE aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
