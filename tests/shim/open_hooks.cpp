/*
 * Hooks every openat and openat64 call of the program and hands it, mode included, to whichever
 * preloaded shim defines openThroughShim. openReally is that shim's way to reach the next
 * definition of the same name.
 */
#include "open_hooks.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>

namespace {

// The mode is passed only where a file may be created.
mode_t modeOf(int flags, va_list arguments) {
  // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; a plain directory open
  // then reads no mode argument.
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(arguments, int))
             : 0;
}

}  // namespace

int openReally(const char* name, int folder, const char* path, int flags, mode_t mode) {
  const auto real = reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, name));
  return real(folder, path, flags, mode);
}

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openThroughShim("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openThroughShim("openat64", folder, path, flags, mode);
}

}  // extern "C"
