#pragma once
// Windows: the console's control events that end a run from outside, and the hidden temporary
// file that they remove first.
//
// The console's control events (Ctrl+C, Ctrl+Break, closing the window) end the process from
// another thread, through the system's own handler, which runs after this program's. While a
// temporary file exists (armed) they empty it and mark it for removal, and wipe the copy of the
// command line first; the handles close, and the file goes, when the process ends. A run whose
// clear file has been published (named, and its folder flushed) keeps it, whatever ends the run;
// a step that fails while the name is given removes the name again before a blocked event ends the
// run.

#include <windows.h>

namespace tarvik::platform {

/// Holds the console's control events back while it lives: an event that comes meanwhile waits.
/// Held only while the hidden file is made or let go, and while the final name is given or
/// removed again, so that an event never finds the file half-made or half-named; never across a
/// console write. Nothing in such a window may allocate: memory that runs out ends the run
/// through `discardPendingFiles`, which cannot discard what a blocked window holds.
class ControlEventsBlocked {
public:
  ControlEventsBlocked();
  ~ControlEventsBlocked();
  ControlEventsBlocked(const ControlEventsBlocked&) = delete;
  ControlEventsBlocked& operator=(const ControlEventsBlocked&) = delete;
};

/// Keeps a control event from emptying the armed file while a write to it is under way: a write
/// that went on after the emptying would put clear content back. `refused()`: an event has
/// discarded the file already, and nothing more may be written to it.
class WriteUnderWay {
public:
  WriteUnderWay();
  ~WriteUnderWay();
  WriteUnderWay(const WriteUnderWay&) = delete;
  WriteUnderWay& operator=(const WriteUnderWay&) = delete;
  [[nodiscard]] bool refused() const;
};

/// What the console's control events run, on a thread of their own: it discards the armed file
/// (emptied, unless a write has been under way for a whole second, and marked for removal),
/// wipes the copy of the command line, and returns FALSE, so that the system's handler ends the
/// process (status 0xC000013A). After publication nothing is armed and the clear file stays.
BOOL WINAPI handleControlEvent(DWORD event);

/// Puts `handleControlEvent` before every console handler registered so far; it stays for the
/// rest of the run. Call while the control events are not blocked: the system calls the handlers
/// holding a lock that registering takes too.
void registerControlHandler();

/// Makes the control events discard `file` before they end the run. Call while they are blocked.
void armTemporary(HANDLE file);

/// Leaves the events nothing to discard. Call while they are blocked.
void disarmTemporary();

/// Marks the file behind `file` for removal when its last handle closes; through the handle, so
/// that it is this very file whatever has happened to its name. Tried again for a while as long
/// as another program holds the file.
[[nodiscard]] bool markForRemoval(HANDLE file);

}  // namespace tarvik::platform
