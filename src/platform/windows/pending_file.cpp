// Windows: the pending file, under a hidden name beside the final one, shared with no one.
#include "platform/windows/pending_file.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/temporary_name.h"
#include "platform/windows/endings.h"
#include "platform/windows/faults.h"
#include "platform/windows/paths.h"
#include "platform/windows/system.h"

namespace tarvik::platform {

bool isNameTaken(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

PendingFile::HandlePointer PendingFile::createHandle(const std::string& finalPath) {
  const std::size_t start = nameStart(finalPath);
  if (start == finalPath.size() || namesAStream(finalPath)) {
    return nullptr;  // no name at all, a name that ends in a folder separator, or a stream
  }
  const auto systemFinalPath = toSystemPath(finalPath);
  if (!systemFinalPath) {
    return nullptr;
  }
  HandlePointer pending(new Handle);
  pending->finalPath = *systemFinalPath;
  const std::string folder = finalPath.substr(0, start);
  const auto tryCreate = [&pending, &folder](const std::string& name) {
    auto candidate = toSystemPath(folder + name);
    if (!candidate) {
      return CreateAttempt::Failed;
    }
    // CREATE_NEW fails on anything that exists, a link included, and never follows one.
    HANDLE file = CreateFileW(candidate->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return isNameTaken(GetLastError()) ? CreateAttempt::NameTaken : CreateAttempt::Failed;
    }
    armTemporary(file);  // first: it needs no memory, what follows does
    pending->file = file;
    pending->tempPath = std::move(*candidate);
    return CreateAttempt::Created;
  };
  if (!createUnderFreshName(finalPath.substr(start), tryCreate)) {
    return nullptr;
  }
  return pending;
}

void PendingFile::HandleDeleter::operator()(Handle* handle) const {
  if (handle->file != INVALID_HANDLE_VALUE) {
    {
      const ControlEventsHeld held;
      if (isArmedTemporary(handle->file)) {
        disarmTemporary(Temporary::None);
      }
    }
    const bool marked = markForRemoval(handle->file);
    CloseHandle(handle->file);
    if (!marked) {
      DeleteFileW(handle->tempPath.c_str());
    }
  }
  delete handle;  // NOLINT(cppcoreguidelines-owning-memory): the handle's one owner lets it go
}

bool PendingFile::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const bool wrote = failsNow(Fault::WriteNothing) ||
                       WriteFile(handle_->file, data, toTransferSize(size), &written, nullptr) != 0;
    // A write that succeeds having written nothing would be tried for ever.
    if (!wrote || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool PendingFile::commit() { return FlushFileBuffers(handle_->file) != 0; }

}  // namespace tarvik::platform
