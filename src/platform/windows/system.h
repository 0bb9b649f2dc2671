#pragma once
// Windows: what the files of this half share about the system's calls.

#include <windows.h>

#include <cstddef>

namespace tarvik::platform {

/// The largest single read or write that a DWORD count can describe, kept well below it.
constexpr std::size_t kMaxTransfer = 1U << 30U;

/// `size`, or as much of it as one read or write can take.
inline DWORD toTransferSize(std::size_t size) {
  return static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
}

}  // namespace tarvik::platform
