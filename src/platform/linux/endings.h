#pragma once
// Linux: the signals that end a run from outside, and the hidden temporary file that they
// remove first.
//
// While a named temporary file exists, the signals that end a process remove it first and wipe
// the copy of the command line, then end the process as they would have. What the handler needs
// is prepared before the file exists, and every change of it happens with those signals held
// back, so a signal never finds it half-made. One slot suffices: a run writes one clear file.

#include <signal.h>
#include <sys/stat.h>

#include <climits>
#include <string>

namespace tarvik::platform {

// The kernel's signal set: 64 signals on every Linux this is built for.
constexpr int kKernelSignals = 64;
static_assert(NSIG - 1 == kKernelSignals, "the kernel's signal set has 64 signals");
constexpr int kBitsPerWord = CHAR_BIT * sizeof(unsigned long);

struct KernelSignalSet {
  unsigned long words[kKernelSignals / kBitsPerWord] = {};
};

/// Holds the ending signals back while it lives; they arrive when it goes, unless it is told to
/// hold them for the rest of the run.
class EndingSignalsHeld {
public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  bool held() const { return held_; }
  void holdForRestOfRun() { forRestOfRun_ = true; }

private:
  KernelSignalSet previous_{};
  bool held_ = false;
  bool forRestOfRun_ = false;
};

/// Makes the ending signals remove the hidden file `name` in `folderFd` (this very file, open as
/// `fd`, of `identity`) before they end the run. Call with the ending signals held.
void armTemporarySlot(int folderFd, int fd, const struct stat& identity, const std::string& name);

/// Gives the ending signals their earlier actions back. Call with the ending signals held, once
/// the temporary name is gone.
void disarmTemporarySlot();

}  // namespace tarvik::platform
