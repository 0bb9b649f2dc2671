# Read by cpack for a cross-built .deb. dpkg-shlibdeps reads the program with the target's objdump
# and searches the target's multiarch folders only when told the architecture it builds for.
set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
