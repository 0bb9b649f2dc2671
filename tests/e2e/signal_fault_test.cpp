// The run ended from outside: every signal that ends a process, while the clear file is written
// and while it is named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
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

// A signal whose second sending cannot end the process: a sandbox refuses kill, or the program is
// the first process of a PID namespace (a container's), which drops its own signals at their
// default action. The run ends all the same, as a shell reports that signal, and leaves nothing.
TEST_P(InjectedPublishingFaults, SignalThatCannotBeSentAgainStillEndsTheRun) {
  const std::string signalled = "-e inject=write:signal=TERM:when=" + clearFileWrite(2);
  std::vector<std::string> ways = {
      underStrace("-e trace=write,kill " + signalled + " -e inject=kill:error=EPERM")};
  if (::geteuid() == 0 && programRunsNatively() && commandWorks("unshare --pid --fork true")) {
    ways.push_back(underStrace("-e trace=write " + signalled) + " unshare --pid --fork");
  }
  for (const std::string& way : ways) {
    const RunResult result = runToItsEnd(way);
    EXPECT_EQ(result.lines, kDecryptionStarted) << way;
    EXPECT_EQ(result.status, 128 + SIGTERM) << way;
    expectNoClearFile();
  }
}

// The library's own signals are caught even where every other signal that ends a process is
// ignored, so that none of those can lend them its action.
TEST_P(InjectedPublishingFaults, LibrarySignalIsCaughtWhereTheRestAreIgnored) {
  for (const int signal : librarySignals()) {
    const RunResult result = runToItsEnd(
        underStrace("-e trace=write -e inject=write:signal=" + std::to_string(signal) +
                    ":when=" + clearFileWrite(2)) +
        " " + testing::shellQuote(TARVIK_DEFAULT_LIBRARY_SIGNALS) + " --ignore-the-rest");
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

// A signal that arrives while the name is being given waits until the name is durable: the
// published clear file then stays whole, and the signal ends the run before its last lines.
TEST_P(InjectedPublishingFaults, SignalWhileTheNameIsGivenEndsTheRunOnceItIsPublished) {
  const char* naming = GetParam() == PublishPath::NamedRename ? "renameat2" : "linkat";
  const std::string whileNaming = std::string("-e trace=") + naming + " -e inject=" + naming;
  const std::string whileSyncingTheFolder = "-e trace=fsync -e inject=fsync:when=2";
  std::vector<int> signals = librarySignals();
  signals.push_back(SIGTERM);
  for (const int signal : signals) {
    const std::string sent = ":signal=" + std::to_string(signal);
    for (const std::string& injected : {whileNaming + sent, whileSyncingTheFolder + sent}) {
      const RunResult result = runToItsEnd(underStraceWithEverySignal(injected));
      EXPECT_EQ(result.lines, kDecryptionStarted) << injected;
      EXPECT_EQ(result.status, 128 + signal) << injected;
      expectClearFile();
      std::filesystem::remove(folder_ / "report");
    }
  }
}

// Standard output is a pipe of one page whose reader has stopped reading: filled so that every
// line up to "Decrypting file report.rcc" fits (134 bytes with the banner) and "Decryption to
// report complete" (30) does not. Once the clear file has its name, SIGTERM still ends the run,
// at once, and the whole clear file stays.
TEST_P(Publishing, SignalEndsARunWhoseOutputStallsOnceTheFileIsPublished) {
  if (programIsWindows()) {
    GTEST_SKIP() << "a Windows program is ended by a console control event, not a signal";
  }
  constexpr std::size_t kFilled = 3950;
  static_assert(kFilled + 134 <= OnePagePipe::kPage && kFilled + 134 + 30 > OnePagePipe::kPage,
                "the last line stalls");
  OnePagePipe output;
  output.fill(kFilled);
  const pid_t child = startWithOutput(programInFolder(GetParam()), output.ends[1]);
  ASSERT_GE(child, 0);
  const bool named = waitUntil([this] { return std::filesystem::exists(folder_ / "report"); },
                               std::chrono::seconds(30));
  EXPECT_TRUE(named) << "the clear file never got its name";
  ::kill(child, SIGTERM);
  bool ended = false;
  const int status = waitForEnd(child, std::chrono::seconds(5), ended);
  EXPECT_TRUE(ended) << "SIGTERM did not end the run";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  const std::string printed = output.readToEnd();
  ASSERT_GE(printed.size(), kFilled);
  EXPECT_EQ(printed.substr(kFilled + 69),
            "Validating hash\nHash value is correct\nDecrypting file report.rcc\n");
  expectClearFile();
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
