#include "platform/windows/termination.h"

#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/windows/faults.h"
#include "platform/windows/pending_file.h"
#include "platform/windows/system.h"

namespace tarvik::platform {
namespace {

// The lock keeps an event from racing the steps that make, name or let go the file.
SRWLOCK temporaryLock = SRWLOCK_INIT;
bool temporaryArmed = false;
HANDLE armedTemporary = INVALID_HANDLE_VALUE;

// Writes take this lock shared, the discarding exclusively; once it has emptied the file, no
// write follows.
SRWLOCK writeLock = SRWLOCK_INIT;
bool writesRefused = false;

// Call with `temporaryLock` held. A write that never ends (a share that stopped answering) does
// not keep the event from ending the run: after a second the file is only marked.
void discardArmedTemporary() {
  if (!temporaryArmed) {
    return;
  }
  const auto lockWrites = [] { return TryAcquireSRWLockExclusive(&writeLock) != 0; };
  if (tryForAWhile(lockWrites, [] { return true; })) {
    writesRefused = true;
    // Nothing more can be done where it fails; the marking below still removes the file.
    static_cast<void>(emptyOpenFile(armedTemporary));
    ReleaseSRWLockExclusive(&writeLock);
  }
  // Nobody is left to tell where it fails: the run is ending.
  static_cast<void>(markForRemoval(armedTemporary));
  temporaryArmed = false;
}

}  // namespace

BOOL WINAPI handleControlEvent(DWORD /*event*/) {
  AcquireSRWLockExclusive(&temporaryLock);
  discardArmedTemporary();
  ReleaseSRWLockExclusive(&temporaryLock);
  // The run ends with this event. The main thread, which goes on until then, uses only the input
  // name by now, for its lines: at worst one of them shows the name wiped.
  wipeCommandLine();
  return FALSE;  // the next handler, in the end the system's, ends the process
}

ControlEventsBlocked::ControlEventsBlocked() { AcquireSRWLockExclusive(&temporaryLock); }

ControlEventsBlocked::~ControlEventsBlocked() { ReleaseSRWLockExclusive(&temporaryLock); }

WriteUnderWay::WriteUnderWay() { AcquireSRWLockShared(&writeLock); }

WriteUnderWay::~WriteUnderWay() { ReleaseSRWLockShared(&writeLock); }

bool WriteUnderWay::refused() const { return writesRefused; }

void registerControlHandler() {
  // Removed first, so that it is there once; neither call fails for a valid handler.
  static_cast<void>(SetConsoleCtrlHandler(handleControlEvent, FALSE));
  static_cast<void>(SetConsoleCtrlHandler(handleControlEvent, TRUE));
}

void armTemporary(HANDLE file) {
  armedTemporary = file;
  temporaryArmed = true;
  writesRefused = false;
}

void disarmTemporary() {
  temporaryArmed = false;
  armedTemporary = INVALID_HANDLE_VALUE;
}

bool markForRemoval(HANDLE file) {
  return retryWhileInUse([file] {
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
    return;  // a control event is discarding it already, or a blocked window has it in hand
  }
  discardArmedTemporary();
  ReleaseSRWLockExclusive(&temporaryLock);
}

}  // namespace tarvik::platform
