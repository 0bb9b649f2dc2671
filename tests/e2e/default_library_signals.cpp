// Starts a command with the C library's own signals (the kernel's real-time signals below
// SIGRTMIN, 32 and 33 with glibc) back at their default action, which ends a process. A program
// that glibc starts through posix_spawn (popen and system among others) finds them ignored, and
// no tool built on the C library can give them back: its sigaction refuses them.
//
//   tarvik_default_library_signals [--ignore-the-rest] COMMAND [ARGUMENT...]
//
// With --ignore-the-rest, every other signal that ends a process and can be caught is ignored.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// The kernel's action for a signal: the handler first (SIG_DFL is 0), then flags and mask, all
// zero here.
struct KernelAction {
  void (*handler)(int) = nullptr;
  unsigned long rest[7] = {};
};

constexpr int kFirstKernelRealTimeSignal = 32;
constexpr long kKernelSignalSetBytes = (NSIG - 1) / 8;

}  // namespace

int main(int argc, char** argv) {
  const bool ignoreTheRest = argc > 1 && std::strcmp(argv[1], "--ignore-the-rest") == 0;
  if (ignoreTheRest) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    static_cast<void>(std::fputs(
        "usage: tarvik_default_library_signals [--ignore-the-rest] COMMAND [ARGUMENT...]\n",
        stderr));
    return 64;
  }
  for (const int signal :
       {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
        SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
        SIGVTALRM, SIGPROF, SIGSYS,  SIGSTKFLT, SIGPOLL, SIGPWR}) {
    if (ignoreTheRest && std::signal(signal, SIG_IGN) == SIG_ERR) {
      std::perror("signal");
      return 71;
    }
  }
  for (int signal = SIGRTMIN; ignoreTheRest && signal <= SIGRTMAX; ++signal) {
    if (std::signal(signal, SIG_IGN) == SIG_ERR) {
      std::perror("signal");
      return 71;
    }
  }
  const KernelAction defaultAction;
  for (int signal = kFirstKernelRealTimeSignal; signal < SIGRTMIN; ++signal) {
    if (::syscall(SYS_rt_sigaction, signal, &defaultAction, nullptr, kKernelSignalSetBytes) != 0) {
      std::perror("rt_sigaction");
      return 71;
    }
  }
  ::execvp(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
