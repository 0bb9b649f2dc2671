#pragma once
// Linux: the pending file's state, and what its creation, its removal and its publishing share.

#include <sys/types.h>

#include <string>

#include "platform/platform.h"

namespace tarvik::platform {

// The pending file is created, named and synced relative to its folder, opened once, so that
// all of it happens in the same folder even if a path component is renamed meanwhile. `fd` stays
// open until the object goes, so that the file can always be emptied through it, whatever its
// mode and whatever became of its names. `tempName` is set while a named temporary file exists.
struct PendingFile::Handle {
  int folderFd = -1;
  bool folderReadable = false;  // a folder opened only as a path cannot be synced
  int fd = -1;
  int duplicateFd = -1;  // closed at publication, to report what closing has to report
  bool published = false;
  std::string folderPrefix;  // the final path up to its name
  std::string finalName;
  std::string tempName;
  std::string asideName;  // another file's name, set aside, when it could not be given back
  std::string spareName;  // a fresh hidden name, made before the final name is given
  off_t written = 0;      // bytes written so far
  off_t writtenBack = 0;  // bytes handed to the disk ahead of the flush
};

/// True when /proc is the kernel's own: the unnamed file can be linked only through it.
[[nodiscard]] bool hasKernelProc();

/// Empties the open file `fd` and makes the emptying durable: a name of the clear file that
/// cannot be removed, or that someone else made, must not keep the clear content. Nothing more
/// can be done where that fails too. Needs no memory, so a signal handler may call it.
void emptyOpenFile(int fd);

enum class Owner { ThisFile, Another, Nobody, Unknown };

/// Whom `path` (relative to `folderFd`, looked at as fstatat's `flags` say) stands for, against
/// the open file `fd`: `ThisFile` only for the same device and inode, size, and times of the
/// last change of content and of status as a look at `fd` now shows. Size and times tell files
/// apart on file systems that make inode numbers up; on FUSE, whose numbers are its program's to
/// give and may differ between two names of one file, they alone do. `Nobody` when nothing
/// stands there; `Unknown` when the path or the open file cannot be looked at. Needs no memory,
/// so a signal handler may call it.
[[nodiscard]] Owner ownerOfPath(int folderFd, const char* path, int flags, int fd);

/// Whom `name` in the file's folder stands for, the name not followed if it is a link.
[[nodiscard]] Owner ownerOf(const PendingFile::Handle& file, const std::string& name);

enum class NoReplaceRename { Done, Failed, Unsupported };

/// A rename in the folder that fails rather than replace anything at `to`, where the kernel and
/// the file system have one (`Unsupported` otherwise; errno holds the reason of `Failed`).
[[nodiscard]] NoReplaceRename renameNoReplace(int folderFd, const char* from, const char* to);

// What became of a name that this file was to lose.
enum class NameRemoval {
  Removed,        // the name is free of this file; a hidden name of it may stay, emptied
  OtherKeepsIt,   // the name stood for another file, which has it again
  OtherSetAside,  // the name stood for another file, which could not get it back: see `asideName`
  Kept,           // the name stays, on this file or one not told from it; this file is emptied
};

/// A fresh hidden name beside the final name; empty when the system has no random bytes to give.
[[nodiscard]] std::string makeHiddenName(const PendingFile::Handle& file);

/// Takes `name` away from this file without ever removing another file's name: whatever the
/// name stands for is first moved to `aside`, a fresh hidden name (see `makeHiddenName`), so that
/// what happens next is decided on that very file, not on a name looked at earlier that someone
/// may have replaced since. This file's name is then removed; another file gets its name back.
/// Needs no memory: memory that runs out ends the run at once, and a name given by then would
/// stay.
[[nodiscard]] NameRemoval removeThisFilesName(PendingFile::Handle& file, const std::string& name,
                                              std::string& aside);

}  // namespace tarvik::platform
