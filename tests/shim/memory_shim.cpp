// Preloaded into the program under test: once a hidden temporary file (".partial") has been
// created, memory runs out. Not for a sanitized program, whose allocator this would bypass.
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "open_hooks.h"

namespace {

bool memoryHasRunOut = false;

}  // namespace

int openThroughShim(const char* name, int folder, const char* path, int flags, mode_t mode) {
  const int fd = openReally(name, folder, path, flags, mode);
  if (fd >= 0 && std::strstr(path, ".partial") != nullptr) {
    memoryHasRunOut = true;
  }
  return fd;
}

extern "C" {

void* __libc_malloc(std::size_t size);

void* malloc(std::size_t size) {
  if (memoryHasRunOut) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

}  // extern "C"
