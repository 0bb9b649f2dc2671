// Windows: what the process is and has; processor features, local time, random bytes.
#include <windows.h>

#include <bcrypt.h>

#include <ctime>

#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"

namespace tarvik::platform {
namespace {

LPTOP_LEVEL_EXCEPTION_FILTER runtimeFilter = nullptr;

// The last filter an exception meets before Windows Error Reporting: a process that it ends
// takes no dump with it. The C runtime's filter, which it replaced, decides first: it resumes a
// C++ exception that nothing catches, so that std::terminate ends the process as ever. Should
// the process not end here, the exception goes on to the system.
LONG WINAPI endWithoutDump(EXCEPTION_POINTERS* exception) {
  if (runtimeFilter != nullptr && runtimeFilter(exception) == EXCEPTION_CONTINUE_EXECUTION) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  discardPendingFiles();
  wipeCommandLine();
  if (TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode) == 0) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void disableCoreDumps() { runtimeFilter = SetUnhandledExceptionFilter(endWithoutDump); }

// Windows ends no process for a failed write: the write itself reports it.
void disableWriteSignals() {}

bool hasVectorUnit128() { return true; }  // SSE2 is part of x86-64

bool toLocalTime(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

// Random bytes from the system.
bool fillRandom(std::array<unsigned char, kTemporaryRandomBytes>& bytes) {
  return BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace tarvik::platform
