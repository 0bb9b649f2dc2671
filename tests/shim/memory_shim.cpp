// Preloaded into the program under test: once a hidden temporary file (".partial") has been
// created, memory runs out. TARVIK_TEST_MEMORY_RUNS_OUT moves that moment: once-named, once the
// clear file has been given its name (a link or a rename to a name that is not hidden);
// once-encrypting, once a cipher context of the crypto library is asked for. Not for a sanitized
// program, whose allocator this would bypass.
//
// With TARVIK_TEST_SECRET set, the program's ending at once (_Exit, as memory that runs out ends
// it) first looks for that text in every writable mapping of the process, and names on standard
// error each mapping that holds it; the variable's own value does not count.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "open_hooks.h"

namespace {

bool memoryHasRunOut = false;

bool runsOutOnce(const char* moment) {
  const char* when = std::getenv("TARVIK_TEST_MEMORY_RUNS_OUT");
  return when != nullptr && std::strcmp(when, moment) == 0;
}

bool runsOutOnceNamed() { return runsOutOnce("once-named"); }

// A call that gave `name` to a file: where that is the clear-file name, memory runs out.
int noteNaming(int result, const char* name) {
  if (result == 0 && runsOutOnceNamed() && std::strstr(name, ".partial") == nullptr) {
    memoryHasRunOut = true;
  }
  return result;
}

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Room for the mappings of a small program; nothing here may allocate.
char mappings[1 << 16];

void writeError(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written <= 0) {
      return;
    }
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

// The mappings as /proc/self/maps lists them, one a line; empty when they cannot be read whole.
std::size_t readMappings() {
  const int fd =
      static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC, 0));
  if (fd < 0) {
    return 0;
  }
  std::size_t size = 0;
  ssize_t got = 0;
  while ((got = ::read(fd, mappings + size, sizeof mappings - size)) > 0) {
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return got == 0 && size < sizeof mappings ? size : 0;
}

// True when the mapping that `line` lists ("start-end rw-p ...") holds `secret` anywhere but at
// `except`.
bool mappingHolds(const char* line, const char* secret, const char* except) {
  char* end = nullptr;
  const auto start = static_cast<std::uintptr_t>(std::strtoull(line, &end, 16));
  const auto stop = static_cast<std::uintptr_t>(std::strtoull(end + 1, &end, 16));
  if (end[1] != 'r' || end[2] != 'w') {
    return false;
  }
  const std::size_t length = std::strlen(secret);
  // NOLINTBEGIN(performance-no-int-to-ptr): the addresses are those the kernel lists
  const auto* from = reinterpret_cast<const char*>(start);
  const auto* to = reinterpret_cast<const char*>(stop);
  // NOLINTEND(performance-no-int-to-ptr)
  while (static_cast<std::size_t>(to - from) >= length) {
    const void* found = ::memmem(from, static_cast<std::size_t>(to - from), secret, length);
    if (found == nullptr) {
      return false;
    }
    if (found != except) {
      return true;
    }
    from = static_cast<const char*>(found) + 1;
  }
  return false;
}

void reportSecret() {
  const char* secret = std::getenv("TARVIK_TEST_SECRET");
  if (secret == nullptr || *secret == '\0') {
    return;
  }
  const std::size_t size = readMappings();
  if (size == 0) {
    constexpr char kUnread[] = "memory shim: /proc/self/maps cannot be read\n";
    writeError(kUnread, sizeof kUnread - 1);
    return;
  }
  for (char* line = mappings; line < mappings + size;) {
    const auto left = static_cast<std::size_t>(mappings + size - line);
    char* const end = static_cast<char*>(std::memchr(line, '\n', left));
    *end = '\0';
    if (mappingHolds(line, secret, secret)) {
      constexpr char kFound[] = "memory shim: TARVIK_TEST_SECRET found in ";
      writeError(kFound, sizeof kFound - 1);
      writeError(line, std::strlen(line));
      writeError("\n", 1);
    }
    line = end + 1;
  }
}

}  // namespace

int openThroughShim(const char* name, int folder, const char* path, int flags, mode_t mode) {
  const int fd = openReally(name, folder, path, flags, mode);
  if (fd >= 0 && std::strstr(path, ".partial") != nullptr &&
      std::getenv("TARVIK_TEST_MEMORY_RUNS_OUT") == nullptr) {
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

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static const auto real =
      nextDefinition<int (*)(int, const char*, int, const char*, int)>("linkat");
  return noteNaming(real(fromFolder, from, toFolder, to, flags), to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  static const auto real =
      nextDefinition<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return noteNaming(real(fromFolder, from, toFolder, to, flags), to);
}

void* EVP_CIPHER_CTX_new() {
  static const auto real = nextDefinition<void* (*)()>("EVP_CIPHER_CTX_new");
  if (runsOutOnce("once-encrypting")) {
    memoryHasRunOut = true;
  }
  return real();
}

void _Exit(int status) noexcept {
  reportSecret();
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

}  // extern "C"
