// Preloaded into the program under test to make it take the publishing paths that this machine's
// file systems never make it take: TARVIK_TEST_SHIM names what to refuse, as old kernels and
// some FUSE file systems refuse it.
//   no-unnamed    opening an unnamed file (O_TMPFILE) fails with EOPNOTSUPP
//   no-noreplace  renameat2 fails with EINVAL, as where RENAME_NOREPLACE is unknown
//   no-hidden-stat  fstatat of a hidden name (".partial") fails with EIO, as on a failing disk
// Several may be given, separated by commas.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "open_hooks.h"

namespace {

bool isRefused(const char* what) {
  const char* shim = std::getenv("TARVIK_TEST_SHIM");
  return shim != nullptr && std::strstr(shim, what) != nullptr;
}

bool isRefusedUnnamed(int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE && isRefused("no-unnamed");
}

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int refuse(int error) {
  errno = error;
  return -1;
}

}  // namespace

int openThroughShim(const char* name, int folder, const char* path, int flags, mode_t mode) {
  if (isRefusedUnnamed(flags)) {
    return refuse(EOPNOTSUPP);
  }
  return openReally(name, folder, path, flags, mode);
}

extern "C" {

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  if (isRefused("no-noreplace")) {
    return refuse(EINVAL);
  }
  static const auto real =
      nextDefinition<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return real(fromFolder, from, toFolder, to, flags);
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
  if (std::strstr(path, ".partial") != nullptr && isRefused("no-hidden-stat")) {
    return refuse(EIO);
  }
  static const auto real = nextDefinition<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return real(folder, path, status, flags);
}

}  // extern "C"
