#include "platform/linux/termination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/command_line.h"
#include "platform/linux/pending_file.h"
#include "platform/platform.h"

namespace tarvik::platform {
namespace {

enum SlotState : std::sig_atomic_t { kEmpty, kPending, kPublished };

struct PendingSlot {
  volatile std::sig_atomic_t state = kEmpty;
  int folderFd = -1;
  int fd = -1;
  char name[NAME_MAX + 1] = {};  // the hidden name; empty when the file has none
};

PendingSlot pendingSlot;

// The signals whose default action ends the process and that can be caught, the real-time ones
// besides; SIGPIPE and SIGXFSZ are ignored during a run.
constexpr int kTerminatingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <typename Visit>
void forEachTerminatingSignal(Visit visit) {
  for (const int signal : kTerminatingSignals) {
    visit(signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    visit(signal);
  }
}

// The C library keeps the kernel's first real-time signals below SIGRTMIN for its threads (glibc:
// 32 to cancel a thread and 33 to change the ids of every thread); its sigaction, sigaddset and
// sigprocmask refuse them, yet by default each ends the process like any other. The system calls
// themselves take them, and taking them is sound here because nothing in the process uses what
// the library keeps them for: the program runs one thread (neither it nor OpenSSL as it uses it
// starts one), cancels none, changes no user or group id, and uses no timer that notifies by
// thread. Whatever starts to need one of those must give these signals back to the library (a
// test fails once the program imports such a call).
constexpr int kFirstKernelRealTimeSignal = 32;

template <typename Visit>
void forEachLibrarySignal(Visit visit) {
  for (int signal = kFirstKernelRealTimeSignal; signal < SIGRTMIN; ++signal) {
    visit(signal);
  }
}

bool isLibrarySignal(int signal) {
  return signal >= kFirstKernelRealTimeSignal && signal < SIGRTMIN;
}

// The kernel's action for a signal, which starts with the handler; the rest is only ever copied.
struct KernelAction {
  void (*handler)(int) = nullptr;
  unsigned long rest[7] = {};  // more than any architecture's flags, restorer and mask take
};

void addSignal(KernelSignalSet& set, int signal) {
  const int bit = signal - 1;
  set.words[bit / kBitsPerWord] |= 1UL << static_cast<unsigned>(bit % kBitsPerWord);
}

bool changeKernelMask(int how, const KernelSignalSet* set, KernelSignalSet* previous) {
  return ::syscall(SYS_rt_sigprocmask, how, set, previous, sizeof(KernelSignalSet)) == 0;
}

bool changeKernelAction(int signal, const KernelAction* action, KernelAction* previous) {
  return ::syscall(SYS_rt_sigaction, signal, action, previous, sizeof(KernelSignalSet)) == 0;
}

struct sigaction savedActions[NSIG];
KernelAction savedLibraryActions[NSIG];
bool installed[NSIG] = {};

void restoreAction(int signal) {
  if (isLibrarySignal(signal)) {
    static_cast<void>(changeKernelAction(signal, &savedLibraryActions[signal], nullptr));
  } else {
    static_cast<void>(::sigaction(signal, &savedActions[signal], nullptr));
  }
}

// Never returns: the run whose file it has discarded must not go on writing and publishing it.
void discardAndEnd(int signal) {
  discardPendingFiles();
  wipeCommandLine();
  // With its earlier action back (in the end, the default one), the signal sent again and let
  // through ends the process as it would have without this handler. Neither restoring nor
  // unblocking can fail for a signal that had this handler, and a handler has no one to report
  // to. (The library's raise refuses the signals it keeps; kill takes every signal.)
  restoreAction(signal);
  static_cast<void>(::kill(::getpid(), signal));
  KernelSignalSet set;
  addSignal(set, signal);
  static_cast<void>(changeKernelMask(SIG_UNBLOCK, &set, nullptr));
  // Still here: the signal cannot end this process. The first process of a PID namespace drops
  // its own signals at their default action, and a sandbox may refuse kill. The run ends as a
  // shell would report the signal.
  ::_exit(128 + signal);
}

KernelSignalSet terminatingSignalSet() {
  KernelSignalSet set;
  forEachTerminatingSignal([&set](int signal) { addSignal(set, signal); });
  forEachLibrarySignal([&set](int signal) { addSignal(set, signal); });
  return set;
}

// The kernel's form of `action` as the C library makes it (its flags and, where the architecture
// needs one, its way back from the handler), read back from SIGTERM, on which it is set for that
// moment only. Call with the terminating signals blocked, so that none arrives meanwhile.
bool readKernelForm(const struct sigaction& action, KernelAction& kernelAction) {
  struct sigaction saved {};
  if (::sigaction(SIGTERM, &action, &saved) != 0) {
    return false;
  }
  const bool read = changeKernelAction(SIGTERM, nullptr, &kernelAction);
  static_cast<void>(::sigaction(SIGTERM, &saved, nullptr));  // what the kernel gave back
  return read;
}

// The library's signals get the very action that the library makes of the handler, whether or
// not any other signal took it.
void installLibrarySignalHandlers(const struct sigaction& action) {
  KernelAction kernelAction;
  if (!readKernelForm(action, kernelAction)) {
    return;
  }
  forEachLibrarySignal([&kernelAction](int signal) {
    installed[signal] = changeKernelAction(signal, nullptr, &savedLibraryActions[signal]) &&
                        savedLibraryActions[signal].handler != SIG_IGN &&
                        changeKernelAction(signal, &kernelAction, nullptr);
  });
}

// A signal that the caller ignores (nohup, a background job) stays ignored. Installed once; the
// handlers stay for the rest of the run, so that a signal that ends the run after the clear file
// is published still wipes the secrets first.
void installDiscardHandlers() {
  static bool done = false;
  if (done) {
    return;
  }
  done = true;
  struct sigaction action {};
  action.sa_handler = discardAndEnd;
  static_cast<void>(::sigemptyset(&action.sa_mask));  // cannot fail on a set of its own
  forEachTerminatingSignal([&action](int signal) {
    installed[signal] = ::sigaction(signal, nullptr, &savedActions[signal]) == 0 &&
                        savedActions[signal].sa_handler != SIG_IGN &&
                        ::sigaction(signal, &action, nullptr) == 0;
  });
  installLibrarySignalHandlers(action);
}

}  // namespace

SignalsBlocked::SignalsBlocked() {
  const KernelSignalSet set = terminatingSignalSet();
  blocked_ = changeKernelMask(SIG_BLOCK, &set, &previous_);
}

SignalsBlocked::~SignalsBlocked() {
  if (blocked_) {
    // Setting a mask that the kernel gave back cannot fail.
    static_cast<void>(changeKernelMask(SIG_SETMASK, &previous_, nullptr));
  }
}

void armPendingSlot(int folderFd, int fd, const char* name) {
  pendingSlot.folderFd = folderFd;
  pendingSlot.fd = fd;
  const std::size_t size = std::min(std::strlen(name), sizeof pendingSlot.name - 1);
  std::memcpy(pendingSlot.name, name, size);
  pendingSlot.name[size] = '\0';
  pendingSlot.state = kPending;
  installDiscardHandlers();
}

void forgetSlotName() { pendingSlot.name[0] = '\0'; }

void markSlotPublished() { pendingSlot.state = kPublished; }

void disarmPendingSlot() { pendingSlot.state = kEmpty; }

// For a run that ends at once, possibly in a signal handler: no memory, no second name. The file
// is emptied first, so that no name of it, whoever made it, keeps the clear content; its hidden
// name is then looked at just before its removal, and another file that has taken it is left.
void discardPendingFiles() {
  if (pendingSlot.state != kPending) {
    return;
  }
  emptyOpenFile(pendingSlot.fd);
  if (pendingSlot.name[0] != '\0' &&
      ownerOfPath(pendingSlot.folderFd, pendingSlot.name, AT_SYMLINK_NOFOLLOW, pendingSlot.fd) ==
          Owner::ThisFile) {
    static_cast<void>(::unlinkat(pendingSlot.folderFd, pendingSlot.name, 0));  // emptied already
  }
  pendingSlot.state = kEmpty;
}

}  // namespace tarvik::platform
