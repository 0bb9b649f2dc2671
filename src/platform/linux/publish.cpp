// Linux: the pending file gets its final name, never replacing anything, and keeps it only
// while it is this very file's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/linux/pending_file.h"
#include "platform/linux/termination.h"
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
  return hasKernelProc() && ownerOfPath(AT_FDCWD, procPath.c_str(), 0, file.fd) == Owner::ThisFile;
}

// Links the unnamed file into its folder, through `procPath`, its link in /proc; a link never
// replaces an existing name.
PendingFile::PublishResult linkUnnamed(PendingFile::Handle& file, const std::string& procPath) {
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
  forgetSlotName();
  return checkNameGiven(file);
}

// Makes the new name durable. A folder that cannot be synced at all (EINVAL) is left as it is.
// Any other failure fails the publication, EROFS included: the folder took a new name a moment
// ago, so its file system has turned read-only since (after an I/O error, say), and the name may
// never reach the disk.
bool syncFolder(const PendingFile::Handle& file) {
  if (!file.folderReadable) {
    // A folder opened only as a path cannot be synced on its own: its whole file system is. Some
    // kernels answer that with success on a file system that has just turned read-only; a flush
    // of the file itself, which finds nothing left to write, tells.
    return ::syncfs(file.fd) == 0 && ::fsync(file.fd) == 0;
  }
  return ::fsync(file.folderFd) == 0 || errno == EINVAL;
}

// Closes the file's duplicate, which reports what closing has still to report (a network file
// system writes then); the file itself stays open, so that it can still be emptied.
bool closeDuplicate(PendingFile::Handle& file) {
  return ::close(std::exchange(file.duplicateFd, -1)) == 0;
}

// The name just given made durable, then looked at once more: another file renamed onto it in
// the meantime has it now. A rename after this last look cannot be seen.
PendingFile::PublishResult makeNameDurable(PendingFile::Handle& file) {
  if (!syncFolder(file) || !closeDuplicate(file)) {
    return unpublish(file);
  }
  return checkNameGiven(file);
}

}  // namespace

PendingFile::PublishResult PendingFile::publish() {
  Handle& file = *handle_;
  // Made before the signals are blocked: nothing within the window may need memory, since memory
  // that runs out ends the run at once, and a name given by then would stay.
  file.spareName = makeHiddenName(file);
  const std::string procPath = "/proc/self/fd/" + std::to_string(file.fd);
  const SignalsBlocked blocked;
  if (!blocked.blocked()) {
    return PublishResult::Failed;
  }
  PublishResult result = file.tempName.empty() ? linkUnnamed(file, procPath) : renameNamed(file);
  if (result == PublishResult::Published) {
    result = makeNameDurable(file);
  }
  if (result == PublishResult::Published) {
    file.published = true;
    markSlotPublished();
  }
  return result;
}

std::string PendingFile::setAsideName() const {
  return handle_->asideName.empty() ? std::string() : handle_->folderPrefix + handle_->asideName;
}

}  // namespace tarvik::platform
