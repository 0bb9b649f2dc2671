#pragma once
// Windows: the console's control events that end a run from outside, and the hidden temporary
// file that they remove first.
//
// The console's control events (Ctrl+C, Ctrl+Break, closing the window) end the process from
// another thread. While a temporary file exists (Armed) they mark it for removal and wipe the
// copy of the command line first; the handles close, and the file goes, when the process ends.
// Once the file has its name (Published) they are ignored: the run ends as the success it is.

#include <windows.h>

namespace tarvik::platform {

enum class Temporary { None, Armed, Published };

/// Holds the console's control events back while it lives: an event that comes meanwhile waits,
/// so that it never races the rename that publishes the file.
class ControlEventsHeld {
public:
  ControlEventsHeld();
  ~ControlEventsHeld();
  ControlEventsHeld(const ControlEventsHeld&) = delete;
  ControlEventsHeld& operator=(const ControlEventsHeld&) = delete;
};

/// Makes the control events remove `file` before they end the run.
void armTemporary(HANDLE file);

/// True when `file` is the temporary file the events would remove. Call while they are held.
bool isArmedTemporary(HANDLE file);

/// Leaves the events nothing to remove; `next` says whether the file was published. Call while
/// they are held.
void disarmTemporary(Temporary next);

/// Marks the file behind `file` for removal when its last handle closes; through the handle, so
/// that it is this very file whatever has happened to its name. Tried again for a while as long
/// as another program holds the file.
bool markForRemoval(HANDLE file);

}  // namespace tarvik::platform
