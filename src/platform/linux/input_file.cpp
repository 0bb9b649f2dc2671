// Linux: the protected file, opened so that opening never waits and decided on what was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/linux/kernel_file_systems.h"
#include "platform/platform.h"

namespace tarvik::platform {

struct InputFile::Handle {
  int fd = -1;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

// A file that was only read has nothing to report when it is closed.
InputFile::~InputFile() { static_cast<void>(::close(handle_->fd)); }

namespace {

// Decided on the open file, like its kind: see kernel_file_systems.h.
bool isOnKernelFileSystem(int fd) {
  struct statfs fileSystem {};
  if (::fstatfs(fd, &fileSystem) != 0) {
    return true;  // a file whose file system cannot be told is not taken either
  }
  return isKernelFileSystem(static_cast<std::uint32_t>(fileSystem.f_type));
}

}  // namespace

std::unique_ptr<InputFile> InputFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return nullptr;
  }
  struct stat status {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || isOnKernelFileSystem(fd) ||
      flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    static_cast<void>(::close(fd));  // refused, and only ever opened for reading
    return nullptr;
  }
  return std::unique_ptr<InputFile>(new InputFile(std::make_unique<Handle>(Handle{fd})));
}

bool InputFile::readFully(unsigned char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  while (count < size) {
    const ssize_t got = ::read(handle_->fd, buffer + count, size - count);
    if (got == 0) {
      return true;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    count += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace tarvik::platform
