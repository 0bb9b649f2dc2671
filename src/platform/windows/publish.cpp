// Windows: the pending file gets its final name through its own handle, never replacing
// anything, and the name is made durable with it.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/faults.h"
#include "platform/windows/pending_file.h"
#include "platform/windows/system.h"
#include "platform/windows/termination.h"

namespace tarvik::platform {
namespace {

// What renames an open file to `name` (a system path) unless that name exists: through the handle,
// so that no other program can open the file between its flush and its rename.
void prepareRename(const std::wstring& name, std::vector<unsigned char>& buffer) {
  // The structure's own character is the name's terminating NUL.
  buffer.assign(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
}

bool renameOpenFile(HANDLE file, std::vector<unsigned char>& rename) {
  return retryWhileInUse([file, &rename] {
    return !failsNow(Fault::Rename) &&
           SetFileInformationByHandle(file, FileRenameInfo, rename.data(),
                                      static_cast<DWORD>(rename.size())) != 0;
  });
}

bool isUnsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_FUNCTION;
}

// Through the handle, then a flush, which makes the new name durable with the file; a name that
// cannot be made durable is removed again by removing the file through its handle, emptied first.
// `renameError` is the rename's own error, or 0 once the rename has been done. Call with the
// control events blocked.
PendingFile::PublishResult renameDurably(PendingFile::Handle& pending,
                                         std::vector<unsigned char>& rename, DWORD& renameError) {
  renameError = 0;
  if (!renameOpenFile(pending.file, rename)) {
    renameError = GetLastError();
    return isNameTaken(renameError) ? PendingFile::PublishResult::NameTaken
                                    : PendingFile::PublishResult::Failed;
  }
  if (!flushFile(pending.file)) {
    return discardOpenFile(pending) ? PendingFile::PublishResult::Failed
                                    : PendingFile::PublishResult::FailedNameKept;
  }
  disarmTemporary();
  // The flush has reported on the content and the name; closing reports nothing more.
  static_cast<void>(CloseHandle(pending.file));
  pending.file = INVALID_HANDLE_VALUE;
  return PendingFile::PublishResult::Published;
}

// Where the file system cannot rename through a handle: a move that fails on any name that
// exists and returns only once the new name is on disk. The file is closed first, since it is
// shared with no one; a move that fails leaves it to be removed by its hidden name, or emptied.
// Call with the control events blocked.
PendingFile::PublishResult moveDurably(PendingFile::Handle& pending) {
  disarmTemporary();
  // Flushed already, with its result checked: closing reports nothing more.
  static_cast<void>(CloseHandle(pending.file));
  pending.file = INVALID_HANDLE_VALUE;
  const bool moved = retryWhileInUse([&pending] {
    return !failsNow(Fault::Move) &&
           MoveFileExW(pending.tempPath.c_str(), pending.finalPath.c_str(),
                       MOVEFILE_WRITE_THROUGH) != 0;
  });
  if (moved) {
    return PendingFile::PublishResult::Published;
  }
  const DWORD error = GetLastError();
  if (removeClosedFile(pending) == Leftover::Whole) {
    pending.temporaryKept = true;
    return PendingFile::PublishResult::TemporaryKept;
  }
  return isNameTaken(error) ? PendingFile::PublishResult::NameTaken
                            : PendingFile::PublishResult::Failed;
}

}  // namespace

PendingFile::PublishResult PendingFile::publish() {
  Handle& pending = *handle_;
  // Prepared before the lock is taken: it needs memory, and memory that runs out ends the run
  // through discardPendingFiles, which takes the lock too.
  std::vector<unsigned char> rename;
  prepareRename(pending.finalPath, rename);
  const ControlEventsBlocked blocked;
  DWORD renameError = 0;
  const PublishResult result = renameDurably(pending, rename, renameError);
  if (result == PublishResult::Failed && pending.file != INVALID_HANDLE_VALUE &&
      isUnsupported(renameError)) {
    return moveDurably(pending);
  }
  return result;
}

// A name is removed again through the file's own handle, and no other program can rename onto the
// name of a file held open without sharing: no other file is ever set aside. The hidden file
// itself may stay, whole.
std::string PendingFile::setAsideName() const {
  return handle_->temporaryKept ? handle_->folderPrefix + handle_->tempName : std::string();
}

}  // namespace tarvik::platform
