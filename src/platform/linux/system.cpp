// Linux: what the process is and has; processor features, local time, random bytes.
#include <signal.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>

#include <csignal>
#include <ctime>

#include "platform/platform.h"
#include "platform/temporary_name.h"

namespace tarvik::platform {

void disableCoreDumps() {
  // Neither can fail: 0 is a value PR_SET_DUMPABLE takes, and a limit may always be lowered.
  static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
  const struct rlimit none {};
  static_cast<void>(::setrlimit(RLIMIT_CORE, &none));
}

void disableWriteSignals() {
  // Both are then reported by the write that caused them (EPIPE, EFBIG).
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));  // cannot fail for a valid signal number
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

bool hasVectorUnit128() {
#if defined(__s390x__)
  return (::getauxval(AT_HWCAP) & HWCAP_S390_VXRS) != 0;
#else
  return true;
#endif
}

bool toLocalTime(std::time_t time, std::tm& local) {
  return ::localtime_r(&time, &local) != nullptr;
}

// Random bytes from the kernel, without waiting for them.
bool fillRandom(std::array<unsigned char, kTemporaryRandomBytes>& bytes) {
  return ::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) ==
         static_cast<ssize_t>(bytes.size());
}

}  // namespace tarvik::platform
