#pragma once
// Linux: the signals that end a run from outside, and the pending file that they empty first.
//
// From the moment a pending file exists, the signals that end a process empty it through its
// descriptor and remove its hidden name, if it has one and it still stands for that file, then
// wipe the copy of the command line, and end the process as they would have. A published file is
// left as it is. What the handler needs is prepared before the file exists, and every change of it
// happens with those signals blocked, so a signal never finds it half-made. One slot suffices: a
// run writes one clear file.

#include <signal.h>

#include <climits>

namespace tarvik::platform {

// The kernel's signal set: 64 signals on every Linux this is built for.
constexpr int kKernelSignals = 64;
static_assert(NSIG - 1 == kKernelSignals, "the kernel's signal set has 64 signals");
constexpr int kBitsPerWord = CHAR_BIT * sizeof(unsigned long);

struct KernelSignalSet {
  unsigned long words[kKernelSignals / kBitsPerWord] = {};
};

/// Blocks the terminating signals while it lives; one that comes meanwhile arrives when it goes.
/// Blocked windows are short and never hold a console write, so that a run whose output stalls
/// can still be ended.
class SignalsBlocked {
public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;
  [[nodiscard]] bool blocked() const { return blocked_; }

private:
  KernelSignalSet previous_{};
  bool blocked_ = false;
};

/// Makes the terminating signals empty the pending file, open as `fd`, before they end the run, and
/// remove its hidden `name` in `folderFd` (none when empty) while that name stands for it. The
/// handlers, once installed, stay for the rest of the run. Call with the terminating signals
/// blocked.
void armPendingSlot(int folderFd, int fd, const char* name);

/// The pending file has lost its hidden name (it was renamed to the final one). Call with the
/// terminating signals blocked.
void forgetSlotName();

/// The pending file is published: the terminating signals leave it as it is. Call with the
/// terminating signals blocked.
void markSlotPublished();

/// Leaves the terminating signals nothing to empty or remove. Call with the terminating signals
/// blocked.
void disarmPendingSlot();

}  // namespace tarvik::platform
