// Windows: the protected file, opened by its full extended-length path and decided on the open
// handle.
#include <windows.h>

#include <utility>

#include "platform/platform.h"
#include "platform/windows/paths.h"
#include "platform/windows/system.h"

namespace tarvik::platform {

struct InputFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

// A file that was only read has nothing to report when it is closed.
InputFile::~InputFile() { static_cast<void>(CloseHandle(handle_->file)); }

std::unique_ptr<InputFile> InputFile::open(const std::string& path) {
  const auto systemPath = toSystemPath(path);
  if (!systemPath) {
    return nullptr;
  }
  HANDLE file =
      CreateFileW(systemPath->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  // Decided on the open handle: pipes and character devices (a console, NUL) would block the run
  // or never end. Folders do not open as files at all.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    static_cast<void>(CloseHandle(file));  // refused, and only ever opened for reading
    return nullptr;
  }
  return std::unique_ptr<InputFile>(new InputFile(std::make_unique<Handle>(Handle{file})));
}

bool InputFile::readFully(unsigned char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  while (count < size) {
    DWORD got = 0;
    if (ReadFile(handle_->file, buffer + count, toTransferSize(size - count), &got, nullptr) == 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    count += got;
  }
  return true;
}

}  // namespace tarvik::platform
