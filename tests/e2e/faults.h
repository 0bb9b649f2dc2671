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

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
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

// The lines of a trace that strace wrote, each without the number of the process that made the
// call.
inline Lines readTrace(const std::filesystem::path& file) {
  const Bytes bytes = readFileBytes(file);
  Lines lines;
  std::string line;
  for (const unsigned char byte : bytes) {
    if (byte != '\n') {
      line += static_cast<char>(byte);
      continue;
    }
    static const std::regex process(R"(^\d+ +)");
    lines.push_back(std::regex_replace(line, process, ""));
    line.clear();
  }
  return lines;
}

// The number that strace's `inject=CALL:...:when=N` takes to hit the first call of `call` in
// `trace` whose line matches `pattern`, after the first line that matches `after` (when given),
// counting every call of `call` in the trace as strace counts them; 0 when none matches. Counts
// read from a trace follow what the program does.
inline std::size_t callNumber(const Lines& trace, const std::string& call,
                              const std::string& pattern, const std::string& after = "") {
  const std::regex wanted(pattern);
  const std::regex start(after);
  bool started = after.empty();
  std::size_t number = 0;
  for (const std::string& line : trace) {
    const bool isCall = line.rfind(call + "(", 0) == 0;
    number += isCall ? 1 : 0;
    if (started && isCall && std::regex_search(line, wanted)) {
      return number;
    }
    started = started || std::regex_search(line, start);
  }
  return 0;
}

// The descriptor that the first line of `trace` matching `pattern` returned ("... = N"), as
// text; empty when no line matches.
inline std::string returnedDescriptor(const Lines& trace, const std::string& pattern) {
  const std::regex wanted(pattern);
  static const std::regex result(R"( = (\d+)$)");
  for (const std::string& line : trace) {
    std::smatch match;
    if (std::regex_search(line, wanted) && std::regex_search(line, match, result)) {
      return match[1];
    }
  }
  return {};
}

// A pipe of one page (4,096 bytes), as the program's standard output: the descriptors, closed
// when the object goes.
struct OnePagePipe {
  static constexpr int kPage = 4096;
  OnePagePipe() {
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(::fcntl(ends[1], F_SETPIPE_SZ, kPage), kPage);
    EXPECT_EQ(::fcntl(ends[1], F_GETPIPE_SZ), kPage);
  }
  ~OnePagePipe() {
    for (const int end : ends) {
      if (end >= 0) {
        ::close(end);
      }
    }
  }
  OnePagePipe(const OnePagePipe&) = delete;
  OnePagePipe& operator=(const OnePagePipe&) = delete;

  // Puts `size` bytes in the pipe that nobody reads.
  void fill(std::size_t size) const {
    const std::string filling(size, 'x');
    EXPECT_EQ(::write(ends[1], filling.data(), filling.size()), static_cast<ssize_t>(size));
  }

  // Everything left to read, once every writer has gone.
  std::string readToEnd() {
    ::close(ends[1]);
    ends[1] = -1;
    std::string text;
    char buffer[kPage];
    for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

  int ends[2] = {-1, -1};
};

// Starts `command` through the shell with `output` as its standard output; the process, -1 when
// it cannot be started.
inline pid_t startWithOutput(const std::string& command, int output) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output, STDOUT_FILENO);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

// Calls `done` until it is true, for at most `limit`; whether it became true.
template <typename Done>
bool waitUntil(Done done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The wait status of `child` once it has ended, within `limit`; a child still running then is
// killed, so that a program that hangs cannot hang the suite. `ended` says which.
inline int waitForEnd(pid_t child, std::chrono::seconds limit, bool& ended) {
  int status = 0;
  ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, limit);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  return status;
}

// Words that run the program as an unprivileged user, for what root's privileges would hide.
inline constexpr const char* kAsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups";

// Why the program (`program` and `shim` where given, else the built ones) cannot be run as nobody
// in `folder` on the way `path`, or empty when it can. setpriv keeps root's capabilities until it
// starts the program, so it can start a program in a folder closed to others (a clone under
// /root); the way by a shim starts it from `env`, which runs as nobody already and cannot, nor
// can the loader then read the shim.
inline std::string whyCannotRunAsNobody(const std::filesystem::path& folder,
                                        PublishPath path = PublishPath::Unnamed,
                                        const std::filesystem::path& program = {},
                                        const std::filesystem::path& shim = {}) {
  if (::geteuid() != 0) {
    return "switching to another user needs root";
  }
  // The usage text proves that the program itself ran: an emulator that cannot open the program
  // ends with status 1 too.
  RunOptions probe{folder, kAsNobody, path};
  probe.program = program;
  probe.shim = shim;
  probe.allowErrorOutput = true;
  const RunResult usage = runProgram({}, probe);
  if (usage.status != 1 || usage.lines != usageLines()) {
    return "the program cannot be run as nobody from where it was built (" + nameOf(path) +
           "): a folder on its path is closed to other users";
  }
  return {};
}

class Faults : public ::testing::Test {
protected:
  void SetUp() override { hash_ = makeProtectedFile(folder_.path(), "report.rcc", clear_, "sha1"); }

  RunResult run(const std::string& prefix, PublishPath path = PublishPath::Unnamed) {
    return runProgram({"report.rcc", hash_}, options(prefix, path));
  }

  // Like `run`, for a run that a signal ends: strace then names the signal on standard error.
  RunResult runToItsEnd(const std::string& prefix, PublishPath path) {
    RunOptions options = this->options(prefix, path);
    options.allowErrorOutput = true;
    return runProgram({"report.rcc", hash_}, options);
  }

  // A whole run of the program with `words` (such as another user's) right before it, under
  // strace, which traces the calls `calls`, with the shell's `before` ahead of it all; returns
  // the trace, and leaves the folder as it was. The run ends with `expectedStatus`.
  Lines traceRun(const std::string& calls, const std::string& words,
                 PublishPath path = PublishPath::Unnamed, const std::string& before = "",
                 int expectedStatus = 0) {
    const testing::ScratchFolder traces;
    const std::string file = (traces / "trace").string();
    const RunResult result =
        run(before +
                "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; "
                "timeout 60 strace -f -qq -o " +
                testing::shellQuote(file) + " -e trace=" + calls + " -- " + words,
            path);
    EXPECT_EQ(result.status, expectedStatus) << "the traced run";
    std::filesystem::remove(folder_ / "report");
    return readTrace(file);
  }

  // The number, among the fsync calls of a run by `path` with `words` right before the program,
  // of the flush of the clear file's folder, read from a trace.
  std::string folderFlushNumber(PublishPath path, const std::string& words = "") {
    const Lines trace = traceRun("openat,fsync", words, path);
    const std::string folder =
        returnedDescriptor(trace, R"(^openat\(AT_FDCWD, "\.", O_RDONLY[^)]*O_DIRECTORY)");
    const std::size_t number = callNumber(trace, "fsync", "^fsync\\(" + folder + "\\)");
    EXPECT_NE(number, 0U) << "no flush of the folder in the trace";
    return std::to_string(number);
  }

  // The shell command that runs the program in the folder, publishing the clear file by `path`,
  // standard input empty.
  std::string programInFolder(PublishPath path) const {
    return "cd " + testing::shellQuote(folder_.path().string()) + " && exec " +
           publishPathEnvironment(path) + " " + programCommand() + " report.rcc " + hash_ +
           " </dev/null";
  }

  // The protected file as strace's path filter wants it: as a path that resolves to itself.
  std::string input() const { return (folder_ / "report.rcc").string(); }

  void expectOnly(const Lines& names) { EXPECT_EQ(listFolder(folder_.path()), names); }
  void expectNoClearFile() { expectOnly({"report.rcc"}); }
  void expectClearFile() {
    expectOnly({"report", "report.rcc"});
    EXPECT_TRUE(readFileBytes(folder_ / "report") == clear_);
  }

  // How `run` starts the program: with `prefix` before it, publishing by `path`.
  RunOptions options(const std::string& prefix, PublishPath path) const {
    RunOptions options{folder_.path(), prefix, path};
    options.program = program_;
    options.shim = shim_;
    return options;
  }

  ScratchFolder folder_;
  const Bytes clear_ = makeCountingBytes(kBodySize, 5);
  std::string hash_;
  // The program and the publication shim that `run` starts, where not the built ones.
  std::filesystem::path program_;
  std::filesystem::path shim_;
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
