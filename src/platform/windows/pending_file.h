#pragma once
// Windows: the pending file's state, and what its creation and its publishing share.

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace tarvik::platform {

// A file with a unique name beside the final one, open for writing and for its own rename and
// removal, and shared with no one; removed unless it got the final name.
struct PendingFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring finalPath;  // both as the system takes them
  std::wstring tempPath;
};

/// True when `error` says that a name exists already.
bool isNameTaken(DWORD error);

}  // namespace tarvik::platform
