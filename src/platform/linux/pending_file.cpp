// Linux: the pending file, written relative to its folder, unnamed where the file system allows
// it and under a hidden name otherwise; and how a name of it is removed again.
#include "platform/linux/pending_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/linux/kernel_file_systems.h"
#include "platform/linux/paths.h"
#include "platform/linux/termination.h"
#include "platform/temporary_name.h"

namespace tarvik::platform {

bool hasKernelProc() {
  struct statfs fileSystem {};
  return ::statfs("/proc/self/fd", &fileSystem) == 0 &&
         static_cast<std::uint32_t>(fileSystem.f_type) == kProcFileSystem;
}

void emptyOpenFile(int fd) {
  if (::ftruncate(fd, 0) == 0) {
    static_cast<void>(::fsync(fd));
  }
}

namespace {

/// FUSE (magic.h FUSE_SUPER_MAGIC): its inode numbers are whatever its program says, and a program
/// built on libfuse's path-based interface gives each name a number of its own, a hard link's
/// too.
constexpr std::uint32_t kFuseFileSystem = 0x65735546;

bool hasInodeNumbersOfItsOwn(int fd) {
  struct statfs fileSystem {};
  return ::fstatfs(fd, &fileSystem) == 0 &&
         static_cast<std::uint32_t>(fileSystem.f_type) == kFuseFileSystem;
}

bool sameTime(const struct timespec& one, const struct timespec& other) {
  return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// The times of the last change of content and of status tell a file apart where its inode
// number cannot: another file can be given a content time, but its status time is the time of
// its own last change.
bool isSameFile(const struct stat& one, const struct stat& other, bool compareInodes) {
  return one.st_dev == other.st_dev && (!compareInodes || one.st_ino == other.st_ino) &&
         one.st_size == other.st_size && sameTime(one.st_mtim, other.st_mtim) &&
         sameTime(one.st_ctim, other.st_ctim);
}

}  // namespace

Owner ownerOfPath(int folderFd, const char* path, int flags, int fd) {
  struct stat status {};
  if (::fstatat(folderFd, path, &status, flags) != 0) {
    return errno == ENOENT ? Owner::Nobody : Owner::Unknown;
  }
  struct stat own {};
  if (::fstat(fd, &own) != 0) {
    return Owner::Unknown;
  }
  return isSameFile(status, own, !hasInodeNumbersOfItsOwn(fd)) ? Owner::ThisFile : Owner::Another;
}

Owner ownerOf(const PendingFile::Handle& file, const std::string& name) {
  return ownerOfPath(file.folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, file.fd);
}

NoReplaceRename renameNoReplace(int folderFd, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(folderFd, from, folderFd, to, RENAME_NOREPLACE) == 0) {
    return NoReplaceRename::Done;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return NoReplaceRename::Failed;
  }
#endif
  return NoReplaceRename::Unsupported;
}

namespace {

constexpr mode_t kNewFileMode = 0666;  // as "wb" would create it; the umask applies

// A folder the user may write to but not list still takes the clear file.
int openFolder(const std::string& folder, bool& readable) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  readable = fd >= 0;
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) {
    fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
#endif
  return fd;
}

// An unnamed file can later be linked only through the kernel's own /proc; without it (none, or
// another file system mounted over it) the file would be written in full and then fail, so it is
// not tried.
int createUnnamed(int folderFd) {
#ifdef O_TMPFILE
  if (hasKernelProc()) {
    return ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  }
#endif
  errno = EOPNOTSUPP;
  return -1;
}

// Kernels and file systems without unnamed files refuse them in one of these ways.
bool isUnsupportedUnnamed(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A folder that takes new names but removes none (append-only or immutable, see chattr) could
// never lose a hidden name again, and on it a rename and the removal after a link both fail: no
// hidden file is made there. The flags are read with statx, which a folder opened only as a path
// answers too, else with the flags' ioctl; a folder whose flags cannot be read either way is
// taken to remove names.
bool folderRemovesNames(int folderFd) {
  constexpr std::uint64_t kKeepsNames = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  struct statx status {};
  if (::statx(folderFd, "", AT_EMPTY_PATH, 0, &status) == 0 &&
      (status.stx_attributes_mask & kKeepsNames) == kKeepsNames) {
    return (status.stx_attributes & kKeepsNames) == 0;
  }
  int flags = 0;
  return ::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) != 0 ||
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) == 0;
}

// Creates the hidden file under `candidate` and arms the slot with it at once, so that no
// ending finds the file without its slot. Needs no memory.
CreateAttempt createHidden(const PendingFile::Handle& file, const std::string& candidate, int& fd) {
  const SignalsBlocked blocked;
  if (!blocked.blocked()) {
    return CreateAttempt::Failed;
  }
  fd = ::openat(file.folderFd, candidate.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    return errno == EEXIST ? CreateAttempt::NameTaken : CreateAttempt::Failed;
  }
  armPendingSlot(file.folderFd, fd, candidate.c_str());
  return CreateAttempt::Created;
}

int createNamed(PendingFile::Handle& file) {
  if (!folderRemovesNames(file.folderFd)) {
    errno = EPERM;
    return -1;
  }
  int fd = -1;
  const auto tryCreate = [&file, &fd](const std::string& candidate) {
    const CreateAttempt attempt = createHidden(file, candidate, fd);
    if (attempt == CreateAttempt::Created) {
      // Memory that runs out here ends the run through `discardPendingFiles`, which finds the
      // name in the slot.
      file.tempName = candidate;
    }
    return attempt;
  };
  return createUnderFreshName(file.finalName, tryCreate) ? fd : -1;
}

// The unnamed file is armed too: whatever ends the run empties it first, in case someone has
// given it a name meanwhile (through /proc, as root may).
int createArmedUnnamed(int folderFd) {
  const SignalsBlocked blocked;
  if (!blocked.blocked()) {
    errno = EINTR;  // not a refusal of unnamed files: no named file is tried instead
    return -1;
  }
  const int fd = createUnnamed(folderFd);
  if (fd >= 0) {
    armPendingSlot(folderFd, fd, "");
  }
  return fd;
}

// Renames `from` to `to`, a fresh name of this run's own, atomically for `from`. Without
// RENAME_NOREPLACE a plain rename does it, once `to` is seen to be free: only a name taken in the
// instant between would be replaced, and nobody else knows the name. On failure errno is ENOENT
// only where nothing stands at `from`.
bool renameToFreshName(int folderFd, const std::string& from, const std::string& to) {
  const NoReplaceRename renamed = renameNoReplace(folderFd, from.c_str(), to.c_str());
  if (renamed != NoReplaceRename::Unsupported) {
    return renamed == NoReplaceRename::Done;
  }
  struct stat status {};
  if (::fstatat(folderFd, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) {
    return false;
  }
  return ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0;
}

// Gives the file at `from` the name `to` unless that name is taken. Without RENAME_NOREPLACE a
// new link does it; a removal of `from` that fails then leaves that file a second name, never
// none.
bool renameWithoutReplacing(int folderFd, const std::string& from, const std::string& to) {
  const NoReplaceRename renamed = renameNoReplace(folderFd, from.c_str(), to.c_str());
  if (renamed != NoReplaceRename::Unsupported) {
    return renamed == NoReplaceRename::Done;
  }
  if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) {
    return false;
  }
  static_cast<void>(::unlinkat(folderFd, from.c_str(), 0));
  return true;
}

}  // namespace

std::string makeHiddenName(const PendingFile::Handle& file) {
  return freshTemporaryName(file.finalName).value_or(std::string());
}

NameRemoval removeThisFilesName(PendingFile::Handle& file, const std::string& name,
                                std::string& aside) {
  if (aside.empty() || !renameToFreshName(file.folderFd, name, aside)) {
    // Someone else may have removed the name meanwhile: then nothing of this file stays there.
    const bool gone = !aside.empty() && errno == ENOENT && ownerOf(file, name) == Owner::Nobody;
    emptyOpenFile(file.fd);
    return gone ? NameRemoval::Removed : NameRemoval::Kept;
  }
  const Owner owner = ownerOf(file, aside);
  switch (owner) {
    case Owner::ThisFile:
      if (::unlinkat(file.folderFd, aside.c_str(), 0) != 0) {
        emptyOpenFile(file.fd);
      }
      return NameRemoval::Removed;
    case Owner::Nobody:
      // Someone else has removed the hidden name: nobody's file is left to give the name back to.
      emptyOpenFile(file.fd);
      return NameRemoval::Removed;
    case Owner::Another:
      break;
    case Owner::Unknown:
      // Whoever it is gets the name back; if it is this file, it keeps nothing under it.
      emptyOpenFile(file.fd);
      break;
  }
  if (!renameWithoutReplacing(file.folderFd, aside, name)) {
    file.asideName.swap(aside);
    return NameRemoval::OtherSetAside;
  }
  // A file that could not be told may be this one: unless the name is now seen to stand for
  // another, it stays on this file, emptied.
  return owner == Owner::Another || ownerOf(file, name) == Owner::Another
             ? NameRemoval::OtherKeepsIt
             : NameRemoval::Kept;
}

PendingFile::HandlePointer PendingFile::createHandle(const std::string& finalPath) {
  HandlePointer file(new Handle);
  file->finalName = baseNameOf(finalPath);
  if (file->finalName.empty()) {
    return nullptr;  // no name at all, or a name that ends in a folder separator
  }
  file->folderPrefix = finalPath.substr(0, finalPath.size() - file->finalName.size());
  file->folderFd = openFolder(folderOf(finalPath), file->folderReadable);
  if (file->folderFd < 0) {
    return nullptr;
  }
  file->fd = createArmedUnnamed(file->folderFd);
  if (file->fd < 0 && isUnsupportedUnnamed(errno)) {
    file->fd = createNamed(*file);
  }
  if (file->fd < 0) {
    return nullptr;
  }
  // Made now, so that a run short of descriptors fails before it decrypts anything.
  file->duplicateFd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (file->duplicateFd < 0) {
    return nullptr;
  }
  return file;
}

void PendingFile::HandleDeleter::operator()(Handle* handle) const {
  if (handle->fd >= 0) {
    // Made before the signals are blocked: nothing within the window may need memory.
    std::string aside = handle->tempName.empty() ? std::string() : makeHiddenName(*handle);
    const SignalsBlocked blocked;
    if (!handle->published) {
      // Whatever its names, and whoever gave them, the file keeps no clear content once it is let
      // go.
      emptyOpenFile(handle->fd);
      if (!handle->tempName.empty()) {
        static_cast<void>(removeThisFilesName(*handle, handle->tempName, aside));
      }
    }
    disarmPendingSlot();
    // Published, the file's content and name are on disk, and a duplicate of it was closed with
    // its result checked; unpublished, it is empty. Either way the result says nothing more.
    static_cast<void>(::close(handle->fd));
  }
  if (handle->duplicateFd >= 0) {
    static_cast<void>(::close(handle->duplicateFd));  // as `fd` above
  }
  if (handle->folderFd >= 0) {
    static_cast<void>(::close(handle->folderFd));
  }
  delete handle;  // NOLINT(cppcoreguidelines-owning-memory): the handle's one owner lets it go
}

namespace {

// Hands what has been written since the last time to the disk without waiting for it, a few
// megabytes at a time, so that the flush before publishing finds little left to write and the
// disk works while the rest is decrypted. Only a hint: the flush checks every byte.
void startWriteBack(PendingFile::Handle& file) {
  constexpr off_t kWriteBackUnit = off_t{4} << 20U;
  if (file.written - file.writtenBack < kWriteBackUnit) {
    return;
  }
#ifdef SYNC_FILE_RANGE_WRITE
  if (::sync_file_range(file.fd, file.writtenBack, file.written - file.writtenBack,
                        SYNC_FILE_RANGE_WRITE) != 0) {
    return;  // the flush will write it
  }
#endif
  file.writtenBack = file.written;
}

}  // namespace

bool PendingFile::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(handle_->fd, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;  // a write that makes no progress would make none the next time either
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    handle_->written += written;
  }
  startWriteBack(*handle_);
  return true;
}

bool PendingFile::commit() { return ::fsync(handle_->fd) == 0; }

}  // namespace tarvik::platform
