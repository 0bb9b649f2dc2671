# Cross-builds the Linux program for IBM Z (s390x, big-endian) and runs what it builds under
# qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TARVIK_TRIPLET s390x-linux-gnu)
set(TARVIK_DEBIAN_ARCHITECTURE s390x)
set(TARVIK_QEMU_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
