#pragma once
// Windows: the calls on the program's own file that the unit tests of this half make fail, as a
// file system or another program holding the file can make them fail. Only the library that the
// unit tests link (built with TARVIK_WINDOWS_FAULTS) can fail them; in the program's library
// `failsNow` is a constant false, and the compiler drops every branch that asks it.

#include <windows.h>

namespace tarvik::platform {

enum class Fault {
  WriteNothing,  // WriteFile succeeds having written nothing
  Rename,        // the rename through the open file
  Move,          // MoveFileExW, the rename by path
  Flush,         // FlushFileBuffers
  Mark,          // the marking for removal through a handle
  OpenToRemove,  // the opening by path of the closed file, to remove it
  OpenToEmpty,   // the opening by path of the closed file, to empty it
};

#ifdef TARVIK_WINDOWS_FAULTS

/// A count of failures that never runs out.
constexpr unsigned kEveryTime = ~0U;

/// True when this call of those that `fault` stands for is to fail; the last error is then the
/// fault's. Counts the failure.
bool failsNow(Fault fault);

/// Makes the next `count` calls that `fault` stands for fail with `error`.
void injectFault(Fault fault, unsigned count, DWORD error);

/// Makes every call do what the system makes of it again.
void clearFaults();

#else

constexpr bool failsNow(Fault /*fault*/) { return false; }

#endif

}  // namespace tarvik::platform
