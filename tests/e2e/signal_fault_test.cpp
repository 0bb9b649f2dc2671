// The run ended from outside: every signal that ends a process, while the clear file is written
// and while it is named.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"

namespace tarvik::e2e {
namespace {

TEST_P(InjectedPublishingFaults, SignalThatEndsTheRunLeavesNothing) {
  // Every signal that ends a process and can be caught, the real-time ones at both ends.
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                              SIGABRT, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGRTMIN, SIGRTMAX};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  // A sanitizer reports these itself and ends the run its own way; an emulator takes them for
  // faults of its own.
  if (!TARVIK_SANITIZED && programRunsNatively()) {
    signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP});
  }
  const std::vector<int> kept = librarySignals();
  signals.insert(signals.end(), kept.begin(), kept.end());
  for (const int signal : signals) {
    const RunResult result = runToItsEnd(
        "ulimit -c 0; " + underStraceWithEverySignal(
                              "-e trace=write -e inject=write:signal=" + std::to_string(signal) +
                              ":when=" + clearFileWrite(2)));
    EXPECT_EQ(result.lines, kDecryptionStarted) << "signal " << signal;
    EXPECT_EQ(result.status, 128 + signal);
    expectNoClearFile();
  }
}

// A signal the caller has set to be ignored stays ignored on every way: the run goes on and
// succeeds.
TEST_P(InjectedPublishingFaults, SignalTheCallerIgnoresStaysIgnored) {
  // nohup sets it last, right before the program starts: timeout would make it default again.
  const RunResult result =
      run(underStrace("-e trace=write -e inject=write:signal=HUP:when=" + clearFileWrite(2)) +
          " nohup");
  EXPECT_EQ(result.lines, kSucceeded);
  EXPECT_EQ(result.status, 0);
  expectClearFile();
}

// A signal that arrives once the name is being given no longer ends the run: it has succeeded
// by then, or fails and takes the name back first.
TEST_P(InjectedPublishingFaults, SignalWhileTheNameIsGivenLetsTheRunSucceed) {
  const char* naming = GetParam() == PublishPath::NamedRename ? "renameat2" : "linkat";
  const std::string whileNaming = std::string("-e trace=") + naming + " -e inject=" + naming;
  const std::string whileSyncingTheFolder = "-e trace=fsync -e inject=fsync:when=2";
  std::vector<int> signals = librarySignals();
  signals.push_back(SIGTERM);
  for (const int signal : signals) {
    const std::string sent = ":signal=" + std::to_string(signal);
    for (const std::string& injected : {whileNaming + sent, whileSyncingTheFolder + sent}) {
      const RunResult result = run(underStraceWithEverySignal(injected));
      EXPECT_EQ(result.lines, kSucceeded) << injected;
      EXPECT_EQ(result.status, 0);
      expectClearFile();
      std::filesystem::remove(folder_ / "report");
    }
  }
}

// Only a kill that cannot be caught leaves the hidden temporary file of the named ways; it
// never stands in the way of a later run.
TEST_P(InjectedPublishingFaults, KilledOutrightLeavesNoClearFileAndARerunSucceeds) {
  const RunResult killed = runToItsEnd(
      underStrace("-e trace=write -e inject=write:signal=KILL:when=" + clearFileWrite(2)));
  EXPECT_EQ(killed.lines, kDecryptionStarted);
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  const Lines leftover = listFolder(folder_.path());
  if (GetParam() == PublishPath::Unnamed) {
    EXPECT_EQ(leftover, Lines{"report.rcc"});
  } else {
    ASSERT_EQ(leftover.size(), 2U);
    EXPECT_EQ(leftover[0].rfind(".report.", 0), 0U);
    EXPECT_EQ(leftover[0].size() - leftover[0].rfind(".partial"), 8U);
  }

  const RunResult rerun = Faults::run("", GetParam());
  EXPECT_EQ(rerun.lines, kSucceeded);
  EXPECT_EQ(rerun.status, 0);
  EXPECT_TRUE(readFileBytes(folder_ / "report") == clear_);
}

}  // namespace
}  // namespace tarvik::e2e
