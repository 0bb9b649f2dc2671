// Linux: the pending file gets its final name, never replacing anything, and keeps it only
// while it is this very file's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/linux/endings.h"
#include "platform/linux/pending_file.h"
#include "platform/platform.h"

namespace tarvik::platform {
namespace {

PendingFile::PublishResult failedWith(int error) {
  return error == EEXIST ? PendingFile::PublishResult::NameTaken
                         : PendingFile::PublishResult::Failed;
}

// Takes the final name back after a failure of this run's own.
PendingFile::PublishResult unpublish(PendingFile::Handle& file) {
  switch (removeThisFilesName(file, file.finalName, file.spareName)) {
    case NameRemoval::Removed:
    case NameRemoval::OtherKeepsIt:
      break;
    case NameRemoval::OtherSetAside:
      return PendingFile::PublishResult::OtherFileSetAside;
    case NameRemoval::Kept:
      return PendingFile::PublishResult::FailedNameKept;
  }
  return PendingFile::PublishResult::Failed;
}

// Decides on a name just given. Another file may have been renamed onto it in the very moment
// after, or have stood for the hidden file that was renamed: that file and its name are left
// alone, and the name counts as taken.
PendingFile::PublishResult checkNameGiven(PendingFile::Handle& file) {
  switch (ownerOf(file, file.finalName)) {
    case Owner::ThisFile:
      return PendingFile::PublishResult::Published;
    case Owner::Another:
      return PendingFile::PublishResult::NameTaken;
    case Owner::Nobody:
    case Owner::Unknown:
      break;
  }
  return unpublish(file);
}

// The link in /proc through which the unnamed file is linked, checked to stand for this very
// file, on the kernel's own /proc: a forged /proc (a mount over it) would otherwise give the
// name to someone else's file.
bool procLinkIsThisFile(const PendingFile::Handle& file, const std::string& procPath) {
  struct stat status {};
  return hasKernelProc() && ::stat(procPath.c_str(), &status) == 0 &&
         status.st_dev == file.device && status.st_ino == file.inode;
}

// Links the unnamed file into its folder; a link never replaces an existing name.
PendingFile::PublishResult linkUnnamed(PendingFile::Handle& file) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(file.fd);
  if (!procLinkIsThisFile(file, procPath)) {
    return PendingFile::PublishResult::Failed;
  }
  if (::linkat(AT_FDCWD, procPath.c_str(), file.folderFd, file.finalName.c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
    return failedWith(errno);
  }
  return checkNameGiven(file);
}

// Gives the temporary file the final name unless that name is taken. Where the file system
// cannot rename without replacing, a new link and the removal of the old name do the same; a
// temporary name that cannot be removed fails the publication, since it holds the content too.
PendingFile::PublishResult renameNamed(PendingFile::Handle& file) {
  const char* from = file.tempName.c_str();
  const char* to = file.finalName.c_str();
  const NoReplaceRename renamed = renameNoReplace(file.folderFd, from, to);
  if (renamed == NoReplaceRename::Failed) {
    return failedWith(errno);
  }
  if (renamed == NoReplaceRename::Unsupported) {
    if (::linkat(file.folderFd, from, file.folderFd, to, 0) != 0) {
      return failedWith(errno);
    }
    if (::unlinkat(file.folderFd, from, 0) != 0) {
      return unpublish(file);
    }
  }
  file.tempName.clear();
  disarmTemporarySlot();
  return checkNameGiven(file);
}

// Makes the new name durable. On file systems that do not sync folders the name is left as it
// is; an I/O error is a failure.
bool syncFolder(const PendingFile::Handle& file) {
  if (!file.folderReadable) {
    return ::syncfs(file.fd) == 0;  // a folder opened as a path cannot be synced on its own
  }
  return ::fsync(file.folderFd) == 0 || errno == EINVAL || errno == EROFS;
}

}  // namespace

PendingFile::PublishResult PendingFile::publish() {
  Handle& file = *handle_;
  // Made before the name is given: taking the name back must not need memory.
  file.spareName = makeHiddenName(file);
  EndingSignalsHeld held;
  if (!held.held()) {
    return PublishResult::Failed;
  }
  const PublishResult named = file.tempName.empty() ? linkUnnamed(file) : renameNamed(file);
  if (named != PublishResult::Published) {
    return named;
  }
  // Closed only once the name is sure to stay: a name taken back in vain leaves the file open
  // to be emptied.
  if (!syncFolder(file)) {
    return unpublish(file);
  }
  const int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) {
    return unpublish(file);
  }
  held.holdForRestOfRun();
  return PublishResult::Published;
}

std::string PendingFile::setAsideName() const {
  return handle_->asideName.empty() ? std::string() : handle_->folderPrefix + handle_->asideName;
}

}  // namespace tarvik::platform
