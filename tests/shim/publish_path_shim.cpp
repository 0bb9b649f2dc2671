// Preloaded into the program under test to make it take the publishing paths that this machine's
// file systems never make it take: TARVIK_TEST_SHIM names what to refuse, as old kernels and
// some FUSE file systems refuse it.
//   no-unnamed    opening an unnamed file (O_TMPFILE) fails with EOPNOTSUPP
//   no-noreplace  renameat2 fails with EINVAL, as where RENAME_NOREPLACE is unknown
// Both may be given, separated by a comma.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

bool isRefused(const char* what) {
  const char* shim = std::getenv("TARVIK_TEST_SHIM");
  return shim != nullptr && std::strstr(shim, what) != nullptr;
}

bool isRefusedUnnamed(int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE && isRefused("no-unnamed");
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(arguments, int))
             : 0;
}

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int refuse(int error) {
  errno = error;
  return -1;
}

// Opens as `name` (openat or openat64) would, unless an unnamed file is refused.
int openUnlessRefused(const char* name, int folder, const char* path, int flags, mode_t mode) {
  if (isRefusedUnnamed(flags)) {
    return refuse(EOPNOTSUPP);
  }
  const auto real = nextDefinition<int (*)(int, const char*, int, ...)>(name);
  return real(folder, path, flags, mode);
}

}  // namespace

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openUnlessRefused("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openUnlessRefused("openat64", folder, path, flags, mode);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  if (isRefused("no-noreplace")) {
    return refuse(EINVAL);
  }
  static const auto real =
      nextDefinition<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return real(fromFolder, from, toFolder, to, flags);
}

}  // extern "C"
