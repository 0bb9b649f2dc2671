#include "platform/windows/endings.h"

#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/windows/faults.h"
#include "platform/windows/system.h"

namespace tarvik::platform {
namespace {

// The lock keeps an event from racing the rename that publishes the file.
SRWLOCK temporaryLock = SRWLOCK_INIT;
Temporary temporaryState = Temporary::None;
HANDLE armedTemporary = INVALID_HANDLE_VALUE;

// Call with the lock held.
void discardArmedTemporary() {
  if (temporaryState == Temporary::Armed) {
    static_cast<void>(markForRemoval(armedTemporary));  // the run ends: nobody is left to tell
    temporaryState = Temporary::None;
  }
}

BOOL WINAPI handleControlEvent(DWORD /*event*/) {
  AcquireSRWLockExclusive(&temporaryLock);
  discardArmedTemporary();
  const bool published = temporaryState == Temporary::Published;
  ReleaseSRWLockExclusive(&temporaryLock);
  if (!published) {
    // The run ends with this event. The main thread, which goes on until then, uses only the
    // input name by now, for its lines: at worst one of them shows the name wiped.
    wipeCommandLine();
  }
  return published ? TRUE : FALSE;  // FALSE: the next handler, in the end the system's, ends it
}

}  // namespace

ControlEventsHeld::ControlEventsHeld() { AcquireSRWLockExclusive(&temporaryLock); }

ControlEventsHeld::~ControlEventsHeld() { ReleaseSRWLockExclusive(&temporaryLock); }

void armTemporary(HANDLE file) {
  AcquireSRWLockExclusive(&temporaryLock);
  armedTemporary = file;
  temporaryState = Temporary::Armed;
  ReleaseSRWLockExclusive(&temporaryLock);
  // Registered anew, so that it comes before every handler registered since.
  SetConsoleCtrlHandler(handleControlEvent, FALSE);
  SetConsoleCtrlHandler(handleControlEvent, TRUE);
}

bool isArmedTemporary(HANDLE file) {
  return temporaryState == Temporary::Armed && armedTemporary == file;
}

void disarmTemporary(Temporary next) {
  temporaryState = next;
  armedTemporary = INVALID_HANDLE_VALUE;
  if (next == Temporary::None) {
    SetConsoleCtrlHandler(handleControlEvent, FALSE);
  }
}

bool markForRemoval(HANDLE file) {
  return retryWhileHeld([file] {
    if (failsNow(Fault::Mark)) {
      return false;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
  });
}

void discardPendingFiles() {
  if (TryAcquireSRWLockExclusive(&temporaryLock) == 0) {
    return;  // a control event is discarding it already
  }
  discardArmedTemporary();
  ReleaseSRWLockExclusive(&temporaryLock);
}

}  // namespace tarvik::platform
