// Windows: the pending file, under a hidden name beside the final one, shared with no one; and how
// it is let go.
#include "platform/windows/pending_file.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/temporary_name.h"
#include "platform/windows/faults.h"
#include "platform/windows/paths.h"
#include "platform/windows/system.h"
#include "platform/windows/termination.h"

namespace tarvik::platform {

bool isNameTaken(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool flushFile(HANDLE file) { return !failsNow(Fault::Flush) && FlushFileBuffers(file) != 0; }

bool emptyOpenFile(HANDLE file) {
  FILE_END_OF_FILE_INFO end{};
  return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0 &&
         flushFile(file);
}

bool discardOpenFile(PendingFile::Handle& pending) {
  disarmTemporary();
  // The marking removes the file where it works; the emptying is for where it does not.
  static_cast<void>(emptyOpenFile(pending.file));
  const bool marked = markForRemoval(pending.file);
  // Closing reports nothing of what was written, and the file is emptied or going.
  static_cast<void>(CloseHandle(pending.file));
  pending.file = INVALID_HANDLE_VALUE;
  return marked;
}

namespace {

bool readIdentity(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(file, &information) == 0) {
    return false;
  }
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
              information.nFileIndexLow};
  return true;
}

bool isSameFile(const FileIdentity& one, const FileIdentity& other) {
  return one.volume == other.volume && one.indexHigh == other.indexHigh &&
         one.indexLow == other.indexLow;
}

// Opens the hidden name, not following a link, for `access`, shared with whoever holds the file
// already (a scanner), while it stands for this very file. `gone`: nothing of this file stands
// under that name.
HANDLE openHiddenName(const PendingFile::Handle& pending, DWORD access, Fault fault, bool& gone) {
  gone = false;
  HANDLE file = INVALID_HANDLE_VALUE;
  const bool opened = retryWhileInUse([&pending, access, fault, &file] {
    if (failsNow(fault)) {
      return false;
    }
    file = CreateFileW(pending.tempPath.c_str(), access | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file != INVALID_HANDLE_VALUE;
  });
  if (!opened) {
    const DWORD error = GetLastError();
    gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  FileIdentity identity;
  const bool known = readIdentity(file, identity);
  if (known && isSameFile(identity, pending.identity)) {
    return file;
  }
  gone = known;                          // another file stands there, and is left alone
  static_cast<void>(CloseHandle(file));  // opened only to be told
  return INVALID_HANDLE_VALUE;
}

}  // namespace

Leftover removeClosedFile(const PendingFile::Handle& pending) {
  bool gone = false;
  HANDLE file = openHiddenName(pending, DELETE, Fault::OpenToRemove, gone);
  if (file != INVALID_HANDLE_VALUE) {
    gone = markForRemoval(file);
    static_cast<void>(CloseHandle(file));  // the marking's result is what counts
  }
  if (gone) {
    return Leftover::Nothing;
  }
  file = openHiddenName(pending, GENERIC_WRITE, Fault::OpenToEmpty, gone);
  if (gone) {
    return Leftover::Nothing;
  }
  if (file == INVALID_HANDLE_VALUE) {
    return Leftover::Whole;
  }
  const bool emptied = emptyOpenFile(file);
  static_cast<void>(CloseHandle(file));  // the emptying's result, flush included, is what counts
  return emptied ? Leftover::Emptied : Leftover::Whole;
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
  pending->folderPrefix = finalPath.substr(0, start);
  const auto tryCreate = [&pending](const std::string& name) {
    auto candidate = toSystemPath(pending->folderPrefix + name);
    if (!candidate) {
      return CreateAttempt::Failed;
    }
    pending->tempPath = std::move(*candidate);
    pending->tempName = name;
    // Held from its creation until it is armed, so that an event never leaves it behind.
    const ControlEventsBlocked blocked;
    // CREATE_NEW fails on anything that exists, a link included, and never follows one.
    HANDLE file = CreateFileW(pending->tempPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return isNameTaken(GetLastError()) ? CreateAttempt::NameTaken : CreateAttempt::Failed;
    }
    armTemporary(file);
    pending->file = file;
    // Where it cannot be told from other files, the handle's deleter lets it go.
    return readIdentity(file, pending->identity) ? CreateAttempt::Created : CreateAttempt::Failed;
  };
  registerControlHandler();
  if (!createUnderFreshName(finalPath.substr(start), tryCreate)) {
    return nullptr;
  }
  return pending;
}

void PendingFile::HandleDeleter::operator()(Handle* handle) const {
  if (handle->file != INVALID_HANDLE_VALUE) {
    const ControlEventsBlocked blocked;
    if (!discardOpenFile(*handle)) {
      // Nobody is left to tell: where even this fails, the file stays as the emptying left it.
      static_cast<void>(removeClosedFile(*handle));
    }
  }
  delete handle;  // NOLINT(cppcoreguidelines-owning-memory): the handle's one owner lets it go
}

bool PendingFile::write(const unsigned char* data, std::size_t size) {
  const WriteUnderWay writing;
  if (writing.refused()) {
    return false;
  }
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

bool PendingFile::commit() { return flushFile(handle_->file); }

}  // namespace tarvik::platform
