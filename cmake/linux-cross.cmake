# What the Linux cross builds share: Debian's cross compiler for TARVIK_TRIPLET, the target root
# that scripts/linux-cross-deps.sh unpacks (Debian's own OpenSSL and runtime packages for the
# target), and qemu-user to run what is built. Included by a toolchain file per target, which sets
# CMAKE_SYSTEM_PROCESSOR, TARVIK_TRIPLET, TARVIK_DEBIAN_ARCHITECTURE and TARVIK_QEMU_ARCHITECTURE.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TARVIK_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARVIK_TRIPLET}-g++)

set(TARVIK_TARGET_ROOT "" CACHE PATH "The target root made by scripts/linux-cross-deps.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVIK_TARGET_ROOT)
if(NOT TARVIK_TARGET_ROOT OR NOT EXISTS "${TARVIK_TARGET_ROOT}/usr/lib/${TARVIK_TRIPLET}/libcrypto.so")
  string(TOUPPER "TARVIK_SYSROOT_${TARVIK_DEBIAN_ARCHITECTURE}" variable)
  message(FATAL_ERROR "No target root for ${TARVIK_DEBIAN_ARCHITECTURE} at \"${TARVIK_TARGET_ROOT}\": "
                      "set ${variable} to the last line that "
                      "scripts/linux-cross-deps.sh ${TARVIK_DEBIAN_ARCHITECTURE} prints.")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_TRIPLET} ${TARVIK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian keeps OpenSSL's configuration header in the multiarch folder, which the cross compiler
# does not search by itself. As a system folder it comes before the build machine's /usr/include,
# which the cross compiler does search.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${TARVIK_TARGET_ROOT}/usr/include/${TARVIK_TRIPLET})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${TARVIK_TARGET_ROOT}/usr/include/${TARVIK_TRIPLET})

# The cross compiler's C library, loader included, and OpenSSL from the target root. Cached, so
# that scripts can start the program the same way (scripts/linux-cross-test.sh).
find_program(TARVIK_QEMU NAMES qemu-${TARVIK_QEMU_ARCHITECTURE}-static qemu-${TARVIK_QEMU_ARCHITECTURE}
             NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${TARVIK_QEMU} -L /usr/${TARVIK_TRIPLET}
    -E LD_LIBRARY_PATH=${TARVIK_TARGET_ROOT}/usr/lib/${TARVIK_TRIPLET}
    CACHE INTERNAL "The command that starts a program built for the target")

# For the .deb: dpkg-shlibdeps finds the target's libraries here, with their symbols files in the
# root's DEBIAN folder.
set(TARVIK_TARGET_LIBRARY_DIRS
    ${TARVIK_TARGET_ROOT}/lib/${TARVIK_TRIPLET} ${TARVIK_TARGET_ROOT}/usr/lib/${TARVIK_TRIPLET})
