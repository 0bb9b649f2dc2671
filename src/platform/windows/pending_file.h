#pragma once
// Windows: the pending file's state, and what its creation, its publishing and its letting go
// share.

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace tarvik::platform {

/// What tells a file from every other while its name changes: its volume and its number there.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

// A file with a unique name beside the final one, open for writing and for its own rename and
// removal, and shared with no one; removed unless it got the final name.
struct PendingFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring finalPath;  // both as the system takes them
  std::wstring tempPath;
  FileIdentity identity;
  std::string folderPrefix;  // the final path up to its name, as given
  std::string tempName;      // the hidden name, UTF-8
  // The hidden file stays, whole: it could be neither removed nor emptied.
  bool temporaryKept = false;
};

/// True when `error` says that a name exists already.
[[nodiscard]] bool isNameTaken(DWORD error);

/// Flushes the open file `file` to stable storage.
[[nodiscard]] bool flushFile(HANDLE file);

/// Empties the open file `file` and flushes the emptying. Needs no memory.
[[nodiscard]] bool emptyOpenFile(HANDLE file);

/// Lets the open pending file go without its content: empties it (the emptying flushed), marks
/// it for removal and closes it. False when it could not be marked: it then stays under the name
/// it has, emptied unless that failed too. Call with the control events blocked.
[[nodiscard]] bool discardOpenFile(PendingFile::Handle& pending);

/// What stays of the pending file, closed by now, under its hidden name.
enum class Leftover { Nothing, Emptied, Whole };

/// Removes the closed pending file by its hidden name; where it cannot be removed, empties it
/// (the emptying flushed). Acts on that name only while it stands for this very file. Each
/// opening and the marking are tried again for a while as long as another program holds the
/// file. Needs no memory.
Leftover removeClosedFile(const PendingFile::Handle& pending);

}  // namespace tarvik::platform
