// Preloaded into the program under test: once a hidden temporary file (".partial") has been
// created, memory runs out. Not for a sanitized program, whose allocator this would bypass.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>

namespace {

bool memoryHasRunOut = false;

int openAndWatch(const char* name, int folder, const char* path, int flags, mode_t mode) {
  const auto real = reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, name));
  const int fd = real(folder, path, flags, mode);
  if (fd >= 0 && std::strstr(path, ".partial") != nullptr) {
    memoryHasRunOut = true;
  }
  return fd;
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(arguments, int))
             : 0;
}

}  // namespace

extern "C" {

void* __libc_malloc(std::size_t size);

void* malloc(std::size_t size) {
  if (memoryHasRunOut) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openAndWatch("openat", folder, path, flags, mode);
}

}  // extern "C"
