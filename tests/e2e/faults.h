#pragma once
// Validate mode when the system fails it or someone works against it: what the fault tests
// share. Whatever happens, the run never hangs or crashes, a failed run leaves nothing under the
// clear-file name, and exit status 0 means the clear file is there and whole.
// These tests steer the program from outside (strace, a small tmpfs, another user, mount
// namespaces, resource limits), so they run on Linux only and skip where the tools or the
// privileges are missing. They are grouped by what the user sees: the protected file failing
// (input_fault_test.cpp), the clear file and the console failing (output_fault_test.cpp), the run
// ended from outside (signal_fault_test.cpp), and the machine's resources and the key in the
// process (resource_fault_test.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "harness.h"
#include "protected/protected_file.h"
#include "support/test_support.h"

namespace tarvik::e2e {

using testing::Bytes;
using testing::listFolder;
using testing::makeCountingBytes;
using testing::makeProtectedFile;
using testing::readFileBytes;
using testing::ScratchFolder;

inline constexpr int kFailed = 2;
inline constexpr std::size_t kBodySize =
    600'000;  // several reads and writes of the program's buffer
static_assert(kBodySize > 2 * kReadBufferSize, "the faults hit the second read or write");

// Each pass reads the 8-byte header, then the body a buffer at a time until a read finds the end.
inline constexpr std::size_t kReadsPerPass =
    1 + kBodySize / kReadBufferSize + (kBodySize % kReadBufferSize == 0 ? 1 : 2);

inline const Lines kDecryptionStarted = {"Validating hash", "Hash value is correct",
                                         "Decrypting file report.rcc"};

// Every console line is one write; the clear file's writes follow the lines printed before it,
// one for each buffer read.
inline std::string clearFileWrite(std::size_t number) {
  return std::to_string(2 + kDecryptionStarted.size() + number);
}

// The second read of the body in pass 1 (validation) or 2 (decryption).
inline std::string secondBodyRead(std::size_t pass) {
  return std::to_string((pass - 1) * kReadsPerPass + 1 + 2);
}

// The first real-time signals, which the C library keeps for itself (glibc: 32 and 33) and which
// end a process like any other signal. An emulator's own C library keeps them too, so only a
// program that runs natively can be sent them.
inline std::vector<int> librarySignals() {
  return programRunsNatively() ? std::vector<int>{32, 33} : std::vector<int>{};
}

inline Lines concat(Lines lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

inline const Lines kWriteFailed = concat(
    kDecryptionStarted,
    {"Error writing output file report", "Decryption failed!", "Validate processing failed"});

inline const Lines kSucceeded =
    concat(kDecryptionStarted,
           {"Decryption to report complete", "Validate processing completed successfully"});

inline bool commandWorks(const std::string& command) {
  int status = 0;
  testing::runCommand(command + " >/dev/null 2>&1", status);
  return status == 0;
}

// Why strace cannot steer the program under test, or empty when it can.
inline std::string whyStraceCannotBeUsed() {
  if (programIsWindows()) {
    return "strace would count the calls of Wine, not those of the program";
  }
  return commandWorks("strace -V") ? "" : "strace is not installed";
}

// Why strace cannot tell the calls on the protected file from the others (its -P), or empty when
// it can: it looks the program's descriptors up in /proc, and a process that is not dumpable, as
// the program makes itself, shows them to root alone.
inline std::string whyCallsOnTheInputCannotBeTold() {
  return ::geteuid() == 0 ? ""
                          : "strace -P looks up the program's files in /proc, which a process that "
                            "is not dumpable shows to root alone";
}

// Runs the program as strace's tracee, within a time limit. LeakSanitizer cannot work under
// ptrace; the other runs of a sanitized build check leaks.
inline std::string underStrace(const std::string& straceOptions) {
  return "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; timeout 60 strace -f -qq -o "
         "/dev/null " +
         straceOptions + " --";
}

// Runs the program under strace with the C library's signals at their default action: the
// suite's shell starts it with them ignored (glibc's popen does that), and an ignored signal
// stays ignored.
inline std::string underStraceWithEverySignal(const std::string& straceOptions) {
  return underStrace(straceOptions) + " " + testing::shellQuote(TARVIK_DEFAULT_LIBRARY_SIGNALS);
}

class Faults : public ::testing::Test {
protected:
  void SetUp() override { hash_ = makeProtectedFile(folder_.path(), "report.rcc", clear_, "sha1"); }

  RunResult run(const std::string& prefix, PublishPath path = PublishPath::Unnamed) {
    return runProgram({"report.rcc", hash_}, {folder_.path(), prefix, path});
  }

  // Like `run`, for a run that a signal ends: strace then names the signal on standard error.
  RunResult runToItsEnd(const std::string& prefix, PublishPath path) {
    RunOptions options{folder_.path(), prefix, path};
    options.allowErrorOutput = true;
    return runProgram({"report.rcc", hash_}, options);
  }

  // The protected file as strace's path filter wants it: as a path that resolves to itself.
  std::string input() const { return (folder_ / "report.rcc").string(); }

  void expectOnly(const Lines& names) { EXPECT_EQ(listFolder(folder_.path()), names); }
  void expectNoClearFile() { expectOnly({"report.rcc"}); }
  void expectClearFile() {
    expectOnly({"report", "report.rcc"});
    EXPECT_TRUE(readFileBytes(folder_ / "report") == clear_);
  }

  ScratchFolder folder_;
  const Bytes clear_ = makeCountingBytes(kBodySize, 5);
  std::string hash_;
};

class InjectedFaults : public Faults {
protected:
  void SetUp() override {
    const std::string why = whyStraceCannotBeUsed();
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    Faults::SetUp();
  }
};

class Publishing : public Faults, public ::testing::WithParamInterface<PublishPath> {
protected:
  void SetUp() override {
    const std::string why = whyPathCannotBeTested(GetParam());
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    Faults::SetUp();
  }
  RunResult run(const std::string& prefix) { return Faults::run(prefix, GetParam()); }
  RunResult runToItsEnd(const std::string& prefix) {
    return Faults::runToItsEnd(prefix, GetParam());
  }
};

class InjectedPublishingFaults : public Publishing {
protected:
  void SetUp() override {
    const std::string why = whyStraceCannotBeUsed();
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    Publishing::SetUp();
  }
};

// Why `path` cannot be steered through strace here, or empty when it can.
inline std::string whyCannotInjectOn(PublishPath path) {
  const std::string why = whyStraceCannotBeUsed();
  return why.empty() ? whyPathCannotBeTested(path) : why;
}

}  // namespace tarvik::e2e
