#pragma once
// Windows: what the files of this half share about the system's calls.

#include <windows.h>

#include <cstddef>

namespace tarvik::platform {

/// The largest single read or write that a DWORD count can describe, kept well below it.
constexpr std::size_t kMaxTransfer = 1U << 30U;

/// `size`, or as much of it as one read or write can take.
[[nodiscard]] inline DWORD toTransferSize(std::size_t size) {
  return static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
}

/// How long one call on the program's own file is tried, while another program holds the file
/// for a moment (a virus scanner, an indexer), and the pause between two tries; milliseconds.
constexpr ULONGLONG kInUseWait = 1000;
constexpr DWORD kInUsePause = 10;

/// Calls `attempt` until it returns true, again after a short pause while `again()` says that a
/// new try may succeed, for at most `kInUseWait`. Needs no memory, so a window that holds the
/// control events back may call it.
template <typename Attempt, typename Again>
[[nodiscard]] bool tryForAWhile(Attempt attempt, Again again) {
  const ULONGLONG deadline = GetTickCount64() + kInUseWait;
  while (!attempt()) {
    if (!again() || GetTickCount64() >= deadline) {
      return false;
    }
    Sleep(kInUsePause);
  }
  return true;
}

/// True when `error` may come from another program that holds the file for now: a sharing
/// violation, or access denied, which a file open elsewhere while it is being removed also answers.
/// A real refusal (a read-only file) answers the same, and is told apart only by lasting.
[[nodiscard]] inline bool isFileInUseError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

/// Calls `attempt`, a call on the program's own file that sets the last error when it fails,
/// again while it fails as a file in use does; the last error stays as its last try left it.
template <typename Attempt>
[[nodiscard]] bool retryWhileInUse(Attempt attempt) {
  return tryForAWhile(attempt, [] { return isFileInUseError(GetLastError()); });
}

}  // namespace tarvik::platform
