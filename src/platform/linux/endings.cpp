#include "platform/linux/endings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/command_line.h"
#include "platform/linux/pending_file.h"
#include "platform/platform.h"

namespace tarvik::platform {
namespace {

struct TemporarySlot {
  volatile std::sig_atomic_t armed = 0;
  int folderFd = -1;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  char name[NAME_MAX + 1] = {};
};

TemporarySlot temporarySlot;

// The signals whose default action ends the process and that can be caught, the real-time ones
// besides; SIGPIPE and SIGXFSZ are ignored during a run.
constexpr int kEndingSignals[] = {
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
void forEachEndingSignal(Visit visit) {
  for (const int signal : kEndingSignals) {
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

void discardAndEnd(int signal) {
  discardPendingFiles();
  wipeCommandLine();
  // With its earlier action back (in the end, the default one), the signal sent again ends the
  // process as it would have without this handler, once the handler returns. Neither call can
  // fail for a signal that had this handler, and a handler has no one to report to. (The
  // library's raise refuses the signals it keeps; kill takes every signal.)
  restoreAction(signal);
  static_cast<void>(::kill(::getpid(), signal));
}

KernelSignalSet endingSignalSet() {
  KernelSignalSet set;
  forEachEndingSignal([&set](int signal) { addSignal(set, signal); });
  forEachLibrarySignal([&set](int signal) { addSignal(set, signal); });
  return set;
}

// The library's signals get the very action that the library made of the handler for another
// signal (its flags and, where the architecture needs one, its way back from the handler), read
// back from the kernel.
void installLibrarySignalHandlers() {
  int model = 0;
  forEachEndingSignal([&model](int signal) {
    if (model == 0 && installed[signal]) {
      model = signal;
    }
  });
  KernelAction action;
  if (model == 0 || !changeKernelAction(model, nullptr, &action)) {
    return;
  }
  forEachLibrarySignal([&action](int signal) {
    installed[signal] = changeKernelAction(signal, nullptr, &savedLibraryActions[signal]) &&
                        savedLibraryActions[signal].handler != SIG_IGN &&
                        changeKernelAction(signal, &action, nullptr);
  });
}

// A signal that the caller ignores (nohup, a background job) stays ignored.
void installDiscardHandlers() {
  struct sigaction action {};
  action.sa_handler = discardAndEnd;
  ::sigemptyset(&action.sa_mask);
  forEachEndingSignal([&action](int signal) {
    installed[signal] = ::sigaction(signal, nullptr, &savedActions[signal]) == 0 &&
                        savedActions[signal].sa_handler != SIG_IGN &&
                        ::sigaction(signal, &action, nullptr) == 0;
  });
  installLibrarySignalHandlers();
}

void restoreSignalHandlers() {
  const auto restore = [](int signal) {
    if (installed[signal]) {
      restoreAction(signal);
      installed[signal] = false;
    }
  };
  forEachEndingSignal(restore);
  forEachLibrarySignal(restore);
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
  const KernelSignalSet set = endingSignalSet();
  held_ = changeKernelMask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (held_ && !forRestOfRun_) {
    changeKernelMask(SIG_SETMASK, &previous_, nullptr);
  }
}

void armTemporarySlot(int folderFd, int fd, const struct stat& identity, const std::string& name) {
  temporarySlot.folderFd = folderFd;
  temporarySlot.fd = fd;
  temporarySlot.device = identity.st_dev;
  temporarySlot.inode = identity.st_ino;
  std::memcpy(temporarySlot.name, name.c_str(), name.size() + 1);
  temporarySlot.armed = 1;
  installDiscardHandlers();
}

void disarmTemporarySlot() {
  temporarySlot.armed = 0;
  restoreSignalHandlers();
}

// For a run that ends at once, possibly in a signal handler: no memory, no second name, so the
// hidden name is looked at just before its removal, and another file that has taken it is left.
void discardPendingFiles() {
  if (temporarySlot.armed != 0) {
    struct stat status {};
    const bool stillThisFile =
        ::fstatat(temporarySlot.folderFd, temporarySlot.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        status.st_dev == temporarySlot.device && status.st_ino == temporarySlot.inode;
    if (!stillThisFile || ::unlinkat(temporarySlot.folderFd, temporarySlot.name, 0) != 0) {
      emptyOpenFile(temporarySlot.fd);
    }
    temporarySlot.armed = 0;
  }
}

}  // namespace tarvik::platform
