// Validate mode when the system fails it or someone works against it: full disk, read and write
// errors, signals, lost output, too little memory, files swapped under it, a forged /proc.
// Whatever happens, the run never hangs or crashes, a failed run leaves nothing under the
// clear-file name, and exit status 0 means the clear file is there and whole.
// These tests steer the program from outside (strace, a small tmpfs, another user, mount
// namespaces, resource limits), so they run on Linux only and skip where the tools or the
// privileges are missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "protected/protected_file.h"
#include "support/test_support.h"

namespace tarvik::e2e {
namespace {

using testing::Bytes;
using testing::listFolder;
using testing::makeCountingBytes;
using testing::makeProtectedFile;
using testing::readFileBytes;
using testing::ScratchFolder;

// The strace `when=` indices below count system calls: they are derived from the program's read
// size (kReadBufferSize), so a change of the read size moves them with it. A larger read size
// means fewer reads and clear-file writes a pass; the body must stay larger than two reads for
// the faults to hit a second read or write, which the assertion guards.
constexpr int kFailed = 2;
constexpr std::size_t kBodySize = 600'000;  // several reads and writes of the program's buffer
static_assert(kBodySize > 2 * kReadBufferSize, "the faults hit the second read or write");

// Each pass reads the 8-byte header, then the body a buffer at a time until a read finds the end.
constexpr std::size_t kReadsPerPass =
    1 + kBodySize / kReadBufferSize + (kBodySize % kReadBufferSize == 0 ? 1 : 2);

const Lines kDecryptionStarted = {"Validating hash", "Hash value is correct",
                                  "Decrypting file report.rcc"};

// Every console line is one write; the clear file's writes follow the lines printed before it,
// one for each buffer read.
std::string clearFileWrite(std::size_t number) {
  return std::to_string(2 + kDecryptionStarted.size() + number);
}

// The second read of the body in pass 1 (validation) or 2 (decryption).
std::string secondBodyRead(std::size_t pass) {
  return std::to_string((pass - 1) * kReadsPerPass + 1 + 2);
}

// The first real-time signals, which the C library keeps for itself (glibc: 32 and 33) and which
// end a process like any other signal. An emulator's own C library keeps them too, so only a
// program that runs natively can be sent them.
std::vector<int> librarySignals() {
  return programRunsNatively() ? std::vector<int>{32, 33} : std::vector<int>{};
}

Lines concat(Lines lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const Lines kWriteFailed = concat(
    kDecryptionStarted,
    {"Error writing output file report", "Decryption failed!", "Validate processing failed"});

const Lines kSucceeded = concat(kDecryptionStarted, {"Decryption to report complete",
                                                     "Validate processing completed successfully"});

bool commandWorks(const std::string& command) {
  int status = 0;
  testing::runCommand(command + " >/dev/null 2>&1", status);
  return status == 0;
}

// Why strace cannot steer the program under test, or empty when it can.
std::string whyStraceCannotBeUsed() {
  if (programIsWindows()) {
    return "strace would count the calls of Wine, not those of the program";
  }
  return commandWorks("strace -V") ? "" : "strace is not installed";
}

// Runs the program as strace's tracee, within a time limit. LeakSanitizer cannot work under
// ptrace; the other runs of a sanitized build check leaks.
std::string underStrace(const std::string& straceOptions) {
  return "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; timeout 60 strace -f -qq -o "
         "/dev/null " +
         straceOptions + " --";
}

// Runs the program under strace with the C library's signals at their default action: the
// suite's shell starts it with them ignored (glibc's popen does that), and an ignored signal
// stays ignored.
std::string underStraceWithEverySignal(const std::string& straceOptions) {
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

// --- reading ------------------------------------------------------------------------------------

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

TEST_F(InjectedFaults, ReadErrorInEitherPassFailsThatPass) {
  const Lines readError = {"Error reading input file report.rcc"};
  const Lines validationFailed =
      concat({"Validating hash"},
             concat(readError, {"Hash validation failed", "Validate processing failed"}));
  const Lines decryptionFailed = {"Decryption failed!", "Validate processing failed"};
  // The header is each pass's first read; the decryption pass reads it before its first line.
  const struct {
    std::string read;
    Lines lines;
  } cases[] = {
      {"1", validationFailed},
      {secondBodyRead(1), validationFailed},
      {std::to_string(kReadsPerPass + 1),
       concat({"Validating hash", "Hash value is correct"}, concat(readError, decryptionFailed))},
      {secondBodyRead(2), concat(kDecryptionStarted, concat(readError, decryptionFailed))},
  };
  for (const auto& c : cases) {
    const RunResult result = run(
        underStrace("-P " + input() + " -e trace=read -e inject=read:error=EIO:when=" + c.read));
    EXPECT_EQ(result.lines, c.lines) << "read " << c.read;
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
  }
}

// A read or a write that a signal interrupts before it moved a byte is tried again.
TEST_F(InjectedFaults, InterruptedReadOrWriteIsTriedAgain) {
  for (const std::string& injected :
       {"-P " + input() + " -e trace=read -e inject=read:error=EINTR:when=" + secondBodyRead(2),
        "-e trace=write -e inject=write:error=EINTR:when=" + clearFileWrite(2)}) {
    const RunResult result = run(underStrace(injected));
    EXPECT_EQ(result.lines, kSucceeded) << injected;
    EXPECT_EQ(result.status, 0);
    expectClearFile();
    std::filesystem::remove(folder_ / "report");
  }
}

// Between the program's look at the protected file and its opening, the name becomes a pipe: the
// opening must neither wait for a writer nor read from the pipe. The input is named by its
// absolute path, which is what strace's path filter matches.
TEST_F(InjectedFaults, InputSwappedForAPipeIsRefusedWithoutWaiting) {
  const std::string cannotOpen = "Cannot open input file " + input();
  const struct {
    std::size_t opening;
    Lines lines;
  } cases[] = {
      {1, {cannotOpen, "Hash validation failed", "Validate processing failed"}},
      {2,
       {"Validating hash", "Hash value is correct", cannotOpen, "Decryption failed!",
        "Validate processing failed"}},
  };
  for (const auto& c : cases) {
    // The opening is held back for three seconds; the name is swapped after one.
    const std::string prefix =
        "(sleep 1; mv report.rcc report.orig && mkfifo report.rcc) & " +
        underStrace("-P " + input() +
                    " -e trace=openat -e inject=openat:delay_enter=3000000:when=" +
                    std::to_string(c.opening));
    const RunResult result = runProgram({input(), hash_}, {folder_.path(), prefix});
    EXPECT_EQ(result.lines, c.lines) << "opening " << c.opening;
    EXPECT_EQ(result.status, kFailed);
    expectOnly({"report.orig", "report.rcc"});
    std::filesystem::remove(folder_ / "report.rcc");
    std::filesystem::rename(folder_ / "report.orig", folder_ / "report.rcc");
  }
}

// Files of the kernel's own file systems report themselves as regular, and some of them never
// end (a trace pipe): they are reached through links named like protected files.
TEST_F(Faults, ProtectedFileThatIsNotARegularFileIsRefused) {
  std::filesystem::create_directory(folder_ / "folder.rcc");
  Lines names = {"folder.rcc"};
  if (!programIsWindows()) {  // an emulated Windows program cannot be given a POSIX pipe
    ASSERT_EQ(::mkfifo((folder_ / "pipe.rcc").c_str(), 0600), 0);
    names.emplace_back("pipe.rcc");
    const struct {
      const char* name;
      const char* target;
    } kernelFiles[] = {
        {"proc.rcc", "/proc/self/status"},
        {"sys.rcc", "/sys/kernel/mm/transparent_hugepage/enabled"},
        {"trace.rcc", "/sys/kernel/tracing/trace_pipe"},
    };
    for (const auto& file : kernelFiles) {
      if (::access(file.target, R_OK) == 0) {
        std::filesystem::create_symlink(file.target, folder_ / file.name);
        names.emplace_back(file.name);
      }
    }
  }
  for (const std::string& name : names) {
    const RunResult result = runProgram({name, hash_}, {folder_.path(), "timeout 20"});
    EXPECT_EQ(result.lines, (Lines{"Cannot open input file " + name, "Hash validation failed",
                                   "Validate processing failed"}));
    EXPECT_EQ(result.status, kFailed);
  }
}

// Every kernel file system that can be mounted here, mounted afresh in the scratch folder: a
// file of it, reached through a link named like a protected file, is refused before it is read.
// Its first regular file (two folders deep at most) is taken, or, where it has none, one made in
// it (a message queue).
TEST_F(Faults, FilesOfEveryKernelFileSystemAreRefused) {
  if (programIsWindows()) {
    GTEST_SKIP() << "the kernel file systems are Linux's own";
  }
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a file system needs root";
  }
  const struct {
    const char* type;
    const char* options;
  } fileSystems[] = {
      {"proc", nullptr},
      {"sysfs", nullptr},
      {"debugfs", nullptr},
      {"tracefs", nullptr},
      {"securityfs", nullptr},
      {"cgroup2", nullptr},
      {"cgroup", "none,name=tarvik-test"},
      {"bpf", nullptr},
      {"binfmt_misc", nullptr},
      {"mqueue", nullptr},
      {"configfs", nullptr},
      {"pstore", nullptr},
      {"efivarfs", nullptr},
      {"fusectl", nullptr},
      {"selinuxfs", nullptr},
      {"smackfs", nullptr},
      {"apparmorfs", nullptr},
      {"resctrl", nullptr},
      {"rpc_pipefs", nullptr},
      {"nfsd", nullptr},
  };
  const std::filesystem::path mountPoint = folder_ / "mounted";
  std::filesystem::create_directory(mountPoint);
  std::vector<std::string> tested;
  std::vector<std::string> untested;
  for (const auto& fileSystem : fileSystems) {
    if (::mount("none", mountPoint.c_str(), fileSystem.type, 0, fileSystem.options) != 0) {
      untested.push_back(std::string(fileSystem.type) + " (not mountable here)");
      continue;
    }
    std::filesystem::path file;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(
             mountPoint, std::filesystem::directory_options::skip_permission_denied, error);
         !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
      if (entry->is_regular_file(error)) {
        file = entry->path();
        break;
      }
      if (entry.depth() >= 1) {
        entry.disable_recursion_pending();
      }
    }
    if (file.empty()) {
      const int made = ::open((mountPoint / "made").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (made >= 0) {
        ::close(made);
        file = mountPoint / "made";
      }
    }
    if (file.empty()) {
      untested.push_back(std::string(fileSystem.type) + " (no regular file)");
    } else {
      const std::string name = std::string(fileSystem.type) + ".rcc";
      std::filesystem::create_symlink(file, folder_ / name);
      const RunResult result = runProgram({name, hash_}, {folder_.path(), "timeout 20"});
      EXPECT_EQ(result.lines, (Lines{"Cannot open input file " + name, "Hash validation failed",
                                     "Validate processing failed"}))
          << fileSystem.type << ": " << file;
      EXPECT_EQ(result.status, kFailed) << fileSystem.type;
      std::filesystem::remove(folder_ / name);
      tested.emplace_back(fileSystem.type);
    }
    ASSERT_EQ(::umount2(mountPoint.c_str(), MNT_DETACH), 0) << fileSystem.type;
  }
  std::string report = "tested:";
  for (const std::string& type : tested) {
    report += " " + type;
  }
  report += "; not tested:";
  for (const std::string& type : untested) {
    report += " " + type + ",";
  }
  std::printf("%s\n", report.c_str());
  if (tested.empty()) {
    GTEST_SKIP() << "no kernel file system could be mounted here";
  }
}

// A kernel file system seen through an overlay mount: the open file's file system is the
// overlay, not the kernel's file system below it, so a file of /sys is read as a protected file.
// Not kept, so disabled; to see it fail:
//   tarvik_e2e_tests --gtest_also_run_disabled_tests --gtest_filter='*UnderAnOverlay*'
TEST_F(Faults, DISABLED_FileOfAKernelFileSystemUnderAnOverlayIsRefused) {
  if (programIsWindows()) {
    GTEST_SKIP() << "the kernel file systems are Linux's own";
  }
  if (::geteuid() != 0 || ::access("/sys/kernel/uevent_seqnum", R_OK) != 0) {
    GTEST_SKIP() << "mounting an overlay needs root, and /sys/kernel/uevent_seqnum to read";
  }
  for (const char* folder : {"upper", "work", "merged"}) {
    std::filesystem::create_directory(folder_ / folder);
  }
  const std::string options = "lowerdir=/sys/kernel,upperdir=" + (folder_ / "upper").string() +
                              ",workdir=" + (folder_ / "work").string();
  if (::mount("overlay", (folder_ / "merged").c_str(), "overlay", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "an overlay over /sys cannot be mounted here";
  }
  std::filesystem::create_symlink(folder_ / "merged" / "uevent_seqnum", folder_ / "sys.rcc");
  const RunResult result = runProgram({"sys.rcc", hash_}, {folder_.path(), "timeout 20"});
  ASSERT_EQ(::umount2((folder_ / "merged").c_str(), MNT_DETACH), 0);
  EXPECT_EQ(result.lines, (Lines{"Cannot open input file sys.rcc", "Hash validation failed",
                                 "Validate processing failed"}));
  EXPECT_EQ(result.status, kFailed);
}

// --- writing and publishing, on every way of publishing ------------------------------------------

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

TEST_P(InjectedPublishingFaults, WriteAndSyncErrorsLeaveNothing) {
  // The first sync is the clear file's, the second that of its folder once the name is given:
  // the name is taken back again.
  for (const std::string& injected :
       {"-e trace=write -e inject=write:error=EIO:when=" + clearFileWrite(2),
        std::string("-e trace=fsync -e inject=fsync:error=EIO:when=1"),
        std::string("-e trace=fsync -e inject=fsync:error=EIO:when=2")}) {
    const RunResult result = run(underStrace(injected));
    EXPECT_EQ(result.lines, kWriteFailed) << injected;
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
  }
}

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

// Why `path` cannot be steered through strace here, or empty when it can.
std::string whyCannotInjectOn(PublishPath path) {
  const std::string why = whyStraceCannotBeUsed();
  return why.empty() ? whyPathCannotBeTested(path) : why;
}

// The hidden name keeps the first 200 bytes of a long clear-file name, so that its additions fit
// the 255 bytes a name may have; a killed run shows it.
TEST_F(Faults, HiddenNameOfALongClearFileNameKeepsItsFirstTwoHundredBytes) {
  const std::string clearName = std::string(150, 'n') + std::string(100, 'm');
  const std::string hash = makeProtectedFile(folder_.path(), clearName + ".rcc", clear_, "sha1");
  std::filesystem::remove(folder_ / "report.rcc");
  for (const PublishPath path : {PublishPath::NamedRename, PublishPath::NamedLink}) {
    const std::string why = whyCannotInjectOn(path);
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    RunOptions options{
        folder_.path(),
        underStrace("-e trace=write -e inject=write:signal=KILL:when=" + clearFileWrite(2)), path};
    options.allowErrorOutput = true;
    const RunResult killed = runProgram({clearName + ".rcc", hash}, options);
    EXPECT_EQ(killed.status, 128 + SIGKILL) << nameOf(path);
    const Lines left = listFolder(folder_.path());
    ASSERT_EQ(left.size(), 2U) << nameOf(path);
    const std::string& hidden = left[0];
    const std::string kept = "." + std::string(150, 'n') + std::string(50, 'm') + ".";
    EXPECT_EQ(hidden.substr(0, kept.size()), kept);
    EXPECT_EQ(hidden.size(), kept.size() + 16 + std::string(".partial").size()) << hidden;
    EXPECT_EQ(hidden.find_first_not_of("0123456789abcdef", kept.size()), kept.size() + 16);
    std::filesystem::remove(folder_ / hidden);
  }
}

const Lines kNameKept =
    concat(kDecryptionStarted, {"Output file report could not be removed after an error",
                                "Decryption failed!", "Validate processing failed"});

// No name of the clear file can be removed (as in a folder that takes new names but removes
// none): whatever name is left holds no clear content, and a clear-file name that is left is
// reported. The runs fail while writing, end by a signal while writing, or fail once the name is
// given (the folder's sync; on the way by link, the removal of the hidden name fails first).
// The clear-file name is taken back by moving it aside first: where that works, only the hidden
// name it was moved to stays, emptied; where the move fails too, the clear-file name stays.
TEST_P(InjectedPublishingFaults, NamesThatCannotBeRemovedAreLeftEmpty) {
  // The move of the clear-file name aside: the first rename on the unnamed way, the second on
  // the way by rename; a plain rename where the file system has no rename that refuses to
  // replace.
  const std::map<PublishPath, std::string> failedMoveAside = {
      {PublishPath::Unnamed, "-e trace=fsync,unlinkat,renameat2 -e inject=renameat2:error=EPERM"},
      {PublishPath::NamedRename,
       "-e trace=fsync,unlinkat,renameat2 -e inject=renameat2:error=EPERM:when=2+"},
      {PublishPath::NamedLink, "-e trace=fsync,unlinkat,renameat -e inject=renameat:error=EPERM"},
  };
  const std::string failedFolderSync = "-e inject=fsync:error=EIO:when=2";
  const struct {
    std::string injected;
    Lines lines;
    int status;
  } cases[] = {
      {"-e trace=write,unlinkat -e inject=write:error=EIO:when=" + clearFileWrite(2), kWriteFailed,
       kFailed},
      {"-e trace=write,unlinkat -e inject=write:signal=TERM:when=" + clearFileWrite(2),
       kDecryptionStarted, 128 + SIGTERM},
      {"-e trace=fsync,unlinkat " + failedFolderSync, kWriteFailed, kFailed},
      {failedMoveAside.at(GetParam()) + " " + failedFolderSync, kNameKept, kFailed},
  };
  for (const auto& c : cases) {
    const RunResult result =
        runToItsEnd(underStrace(c.injected + " -e inject=unlinkat:error=EPERM"));
    EXPECT_EQ(result.lines, c.lines) << c.injected;
    EXPECT_EQ(result.status, c.status);
    const Lines left = listFolder(folder_.path());
    EXPECT_EQ(std::count(left.begin(), left.end(), "report") == 1, c.lines == kNameKept)
        << c.injected;
    for (const std::string& name : left) {
      if (name != "report.rcc") {
        EXPECT_EQ(std::filesystem::file_size(folder_ / name), 0U) << name;
        std::filesystem::remove(folder_ / name);
      }
    }
  }
}

const Lines kNameTaken = concat(
    kDecryptionStarted,
    {"Output file report already exists", "Decryption failed!", "Validate processing failed"});

// The hidden temporary file of a named way is replaced by another file just before it gets its
// name: the run fails, and that other file, which took the name with it, is left alone.
TEST_F(Faults, SwappedTemporaryFileIsLeftToItsOwner) {
  for (const PublishPath path : {PublishPath::NamedRename, PublishPath::NamedLink}) {
    const std::string why = whyCannotInjectOn(path);
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    testing::writeFileBytes(folder_ / "victim", {'m', 'i', 'n', 'e'});
    const char* call = path == PublishPath::NamedRename ? "renameat2" : "linkat";
    const RunResult result =
        run(std::string("(sleep 1; for f in .report.*.partial; do mv victim \"$f\"; done) & ") +
                underStrace(std::string("-e trace=") + call + " -e inject=" + call +
                            ":delay_enter=3000000"),
            path);
    EXPECT_EQ(result.lines, kNameTaken) << nameOf(path);
    EXPECT_EQ(result.status, kFailed);
    expectOnly({"report", "report.rcc"});
    EXPECT_TRUE(readFileBytes(folder_ / "report") == (Bytes{'m', 'i', 'n', 'e'})) << nameOf(path);
    std::filesystem::remove(folder_ / "report");
  }
}

// Shell text that, in the background, waits (up to five seconds) for the clear-file name to be
// given, then renames another file onto it.
const char* const kRenameOntoTheNameOnceGiven =
    "(for i in $(seq 500); do [ -e report ] && break; sleep 0.01; done; "
    "echo theirs >other && mv other report) & ";

const Bytes kTheirs = {'t', 'h', 'e', 'i', 'r', 's', '\n'};

// Another process renames its own file onto the clear-file name in the moment after the program
// has given it: that file is the other process's, and it stays, byte for byte.
TEST_P(InjectedPublishingFaults, FileRenamedOntoTheNameJustGivenIsLeftAlone) {
  const char* naming = GetParam() == PublishPath::NamedRename ? "renameat2" : "linkat";
  const RunResult result = run(kRenameOntoTheNameOnceGiven +
                               underStrace(std::string("-e trace=") + naming +
                                           " -e inject=" + naming + ":delay_exit=2500000"));
  EXPECT_EQ(result.lines, kNameTaken);
  EXPECT_EQ(result.status, kFailed);
  expectOnly({"report", "report.rcc"});
  EXPECT_TRUE(readFileBytes(folder_ / "report") == kTheirs);
}

// Someone removes the clear-file name in the moment after the program gave it: nothing is left
// under the name, and the run does not claim that a name it could not remove stays.
TEST_P(InjectedPublishingFaults, NameRemovedOnceGivenIsNotReportedAsKept) {
  const char* naming = GetParam() == PublishPath::NamedRename ? "renameat2" : "linkat";
  const RunResult result =
      run("(for i in $(seq 500); do [ -e report ] && break; sleep 0.01; done; rm report) & " +
          underStrace(std::string("-e trace=") + naming + " -e inject=" + naming +
                      ":delay_exit=2500000:when=1"));
  EXPECT_EQ(result.lines, kWriteFailed);
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

// Someone removes the hidden name that the clear-file name was moved to, while the name is taken
// back: no other file was ever there, so none is reported as set aside.
TEST_F(Faults, HiddenNameRemovedWhileTheNameIsTakenBackIsNoOtherFile) {
  const std::string why = whyCannotInjectOn(PublishPath::Unnamed);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult result = run(
      "(for i in $(seq 500); do ls .report.*.partial >/dev/null 2>&1 && break; sleep 0.01; done; "
      "rm .report.*.partial) & " +
      underStrace("-e trace=fsync,renameat2 -e inject=fsync:error=EIO:when=2 "
                  "-e inject=renameat2:delay_exit=2500000:when=1"));
  EXPECT_EQ(result.lines, kWriteFailed);
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

// The clear-file name is taken by someone else while the clear file is written: the run says so
// and leaves that file alone.
TEST_F(Faults, NameTakenWhileTheClearFileIsWrittenIsReported) {
  const std::string why = whyCannotInjectOn(PublishPath::Unnamed);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult result = run("(sleep 1; echo mine >report) & " +
                               underStrace("-e trace=linkat -e inject=linkat:delay_enter=3000000"));
  EXPECT_EQ(result.lines,
            concat(kDecryptionStarted, {"Output file report already exists", "Decryption failed!",
                                        "Validate processing failed"}));
  EXPECT_EQ(result.status, kFailed);
  expectOnly({"report", "report.rcc"});
  EXPECT_TRUE(readFileBytes(folder_ / "report") == (Bytes{'m', 'i', 'n', 'e', '\n'}));
}

// Another file is moved to the clear-file name while the folder is flushed, and the flush fails:
// the name no longer stands for the clear file, so it is not taken back.
TEST_F(Faults, NameMovedToAnotherFileIsNotTakenBack) {
  const std::string why = whyCannotInjectOn(PublishPath::Unnamed);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult result =
      run("(sleep 1; echo theirs >other && mv other report) & " +
          underStrace("-e trace=fsync -e inject=fsync:error=EIO:delay_enter=3000000:when=2"));
  EXPECT_EQ(result.lines, kWriteFailed);
  EXPECT_EQ(result.status, kFailed);
  expectOnly({"report", "report.rcc"});
  EXPECT_TRUE(readFileBytes(folder_ / "report") == (Bytes{'t', 'h', 'e', 'i', 'r', 's', '\n'}));
}

// As above, and the other file cannot be given its name back: it is kept whole under a hidden
// name, and the last lines say which.
TEST_F(Faults, NameMovedToAnotherFileThatCannotGetItBackIsSetAside) {
  const std::string why = whyCannotInjectOn(PublishPath::Unnamed);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  // The name is moved aside by the first rename; the second, which would give it back, fails.
  const RunResult result = run(
      kRenameOntoTheNameOnceGiven +
      underStrace("-e trace=fsync,renameat2 -e inject=fsync:error=EIO:delay_enter=3000000:when=2 "
                  "-e inject=renameat2:error=EIO:when=2"));
  const Lines left = listFolder(folder_.path());
  ASSERT_EQ(left.size(), 2U);
  const std::string& aside = left[0];
  EXPECT_EQ(aside.rfind(".report.", 0), 0U) << aside;
  EXPECT_TRUE(readFileBytes(folder_ / aside) == kTheirs);
  EXPECT_EQ(result.lines,
            concat(kDecryptionStarted,
                   {"Output file report was taken by another file, now named " + aside,
                    "Decryption failed!", "Validate processing failed"}));
  EXPECT_EQ(result.status, kFailed);
}

// The clear-file name is moved aside to be taken back, and what it then stands for cannot be
// looked at: the name is given back, to this file emptied or to another, and a clear-file name
// that stays is reported.
TEST_F(Faults, NameWhoseFileCannotBeToldIsReportedAsKept) {
  const std::string why = whyCannotInjectOn(PublishPath::NamedRename);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult result = run(underStrace("-e trace=fsync -e inject=fsync:error=EIO:when=2") +
                               " env TARVIK_TEST_SHIM=no-hidden-stat LD_PRELOAD=" +
                               testing::shellQuote(TARVIK_PUBLISH_SHIM));
  EXPECT_EQ(result.lines, kNameKept);
  EXPECT_EQ(result.status, kFailed);
  expectOnly({"report", "report.rcc"});
  EXPECT_EQ(std::filesystem::file_size(folder_ / "report"), 0U);
}

// A failed run on the way by rename takes the hidden temporary name back as it takes the
// clear-file name back. Another file was renamed onto that name while the clear file was written;
// it is moved aside, and while it is, a third file takes the name: the other file cannot get it
// back and stays under a hidden name of the program's choosing, which the run must name. The
// object that goes has nobody to tell. Not kept, so disabled; to see it fail:
//   tarvik_e2e_tests --gtest_also_run_disabled_tests --gtest_filter='*TemporaryNameTaken*'
TEST_F(Faults, DISABLED_FileSetAsideFromTheTemporaryNameTakenTwiceIsReported) {
  const std::string why = whyCannotInjectOn(PublishPath::NamedRename);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  testing::writeFileBytes(folder_ / "first", {'1'});
  testing::writeFileBytes(folder_ / "second", {'2'});
  // The move aside is held back two seconds before and two after it is made.
  const RunResult result = run(
      "(for i in $(seq 500); do ls .report.*.partial >/dev/null 2>&1 && break; sleep 0.01; "
      "done; f=$(ls .report.*.partial); sleep 1; mv first \"$f\"; sleep 2; mv second \"$f\") & " +
          underStrace(
              "-e trace=write,renameat2 -e inject=write:error=EIO:when=" + clearFileWrite(2) +
              " -e inject=renameat2:delay_enter=2000000:delay_exit=2000000:when=1"),
      PublishPath::NamedRename);
  EXPECT_EQ(result.status, kFailed);
  std::string firstName;
  for (const std::string& name : listFolder(folder_.path())) {
    if (readFileBytes(folder_ / name) == Bytes{'1'}) {
      firstName = name;
    }
  }
  ASSERT_FALSE(firstName.empty());
  EXPECT_TRUE(std::any_of(
      result.lines.begin(), result.lines.end(),
      [&](const std::string& line) { return line.find(firstName) != std::string::npos; }))
      << firstName << " is named in no line";
}

// On the way by link, a folder that another program put at the clear-file name while the folder
// was flushed cannot be given the name back by a new link, as folders have none: it is set
// aside and reported, though the name is free. Not kept, so disabled; to see it fail:
//   tarvik_e2e_tests --gtest_also_run_disabled_tests --gtest_filter='*FolderThatTookTheName*'
TEST_F(Faults, DISABLED_FolderThatTookTheNameGetsItBackOnTheWayByLink) {
  const std::string why = whyCannotInjectOn(PublishPath::NamedLink);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult result =
      run("(for i in $(seq 500); do [ -e report ] && break; sleep 0.01; done; "
          "mkdir theirs && rm report && mv theirs report) & " +
              underStrace("-e trace=fsync -e inject=fsync:error=EIO:delay_enter=2500000:when=2"),
          PublishPath::NamedLink);
  EXPECT_EQ(result.lines, kWriteFailed);
  EXPECT_EQ(result.status, kFailed);
  expectOnly({"report", "report.rcc"});
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "report"));
}

// Another file renamed onto the hidden name that the clear-file name was moved to, in the moment
// between the program's look at that name and its removal, is removed in its place: a name is
// removed by name, and no system call removes one only while it stands for a given file. The
// same holds for the hidden temporary file, when the object goes and in the signal handler. Not
// kept, so disabled; to see it fail:
//   tarvik_e2e_tests --gtest_also_run_disabled_tests --gtest_filter='*OntoTheHiddenName*'
TEST_F(Faults, DISABLED_FileRenamedOntoTheHiddenNameBeforeItsRemovalIsLeftAlone) {
  const std::string why = whyCannotInjectOn(PublishPath::Unnamed);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  testing::writeFileBytes(folder_ / "victim", {'m', 'i', 'n', 'e'});
  const RunResult result = run(
      "(for i in $(seq 500); do ls .report.*.partial >/dev/null 2>&1 && break; sleep 0.01; done; "
      "for f in .report.*.partial; do mv victim \"$f\"; done) & " +
      underStrace("-e trace=fsync,unlinkat -e inject=fsync:error=EIO:when=2 "
                  "-e inject=unlinkat:delay_enter=2500000:when=1"));
  EXPECT_EQ(result.status, kFailed);
  const Lines left = listFolder(folder_.path());
  ASSERT_EQ(left.size(), 2U);
  EXPECT_TRUE(readFileBytes(folder_ / left[0]) == (Bytes{'m', 'i', 'n', 'e'})) << left[0];
}

// Where a new link and the removal of the temporary name stand in for a rename, a temporary
// name that cannot be removed would leave the clear content under a second name.
TEST_F(Faults, TemporaryNameThatCannotBeRemovedFailsThePublicationByLink) {
  const std::string why = whyCannotInjectOn(PublishPath::NamedLink);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult result = run(underStrace("-e trace=unlinkat -e inject=unlinkat:error=EIO:when=1"),
                               PublishPath::NamedLink);
  EXPECT_EQ(result.lines, kWriteFailed);
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

// A folder that takes new names but removes none (chattr +a): the unnamed file gets its name as
// anywhere; the named ways could never remove the hidden name again, so no file is made there.
TEST_P(Publishing, AppendOnlyFolderLeavesNoHiddenFile) {
  if (programIsWindows()) {
    GTEST_SKIP() << "append-only folders are Linux's own";
  }
  const std::string folder = testing::shellQuote(folder_.path().string());
  if (!commandWorks("chattr +a " + folder)) {
    GTEST_SKIP() << "the scratch folder's file system takes no append-only flag, or this user may "
                    "not set it";
  }
  const RunResult result = run("");
  ASSERT_TRUE(commandWorks("chattr -a " + folder));
  if (GetParam() == PublishPath::Unnamed) {
    EXPECT_EQ(result.lines, kSucceeded);
    EXPECT_EQ(result.status, 0);
    expectClearFile();
  } else {
    EXPECT_EQ(result.lines, (Lines{"Validating hash", "Hash value is correct",
                                   "Unable to open output file report", "Decryption failed!",
                                   "Validate processing failed"}));
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
  }
}

TEST_P(Publishing, FileSizeLimitIsAWriteError) {
  if (programIsWindows()) {
    GTEST_SKIP() << "a file-size limit is Linux's own";
  }
  const RunResult result = run("ulimit -f 64;");  // 64 blocks of 512 bytes: less than the body
  EXPECT_EQ(result.lines, kWriteFailed);
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

TEST_P(Publishing, ClearFileHasTheModeOfAPlainNewFile) {
  if (programIsWindows()) {
    GTEST_SKIP() << "a Windows file has no POSIX mode and no umask";
  }
  const RunResult result = run("umask 027;");
  EXPECT_EQ(result.lines, kSucceeded);
  EXPECT_EQ(result.status, 0);
  expectClearFile();
  struct stat status {};
  ASSERT_EQ(::stat((folder_ / "report").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777U, 0640U);
}

// A tmpfs just large enough for the protected file: the clear file cannot fit.
class FullDisk : public Publishing {
protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    const std::string options = "size=" + std::to_string(kBodySize + std::size_t{64} * 1024);
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    mounted_ = true;
    Publishing::SetUp();
  }
  void TearDown() override {
    if (mounted_) {
      ::umount(folder_.path().c_str());
    }
  }
  bool mounted_ = false;
};

TEST_P(FullDisk, LeavesNoPartialClearFile) {
  const RunResult result = run("");
  EXPECT_EQ(result.lines, kWriteFailed);
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

TEST_P(FullDisk, ReadOnlyFolderCannotTakeTheClearFile) {
  ASSERT_EQ(::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  const RunResult result = run("");
  EXPECT_EQ(result.lines,
            (Lines{"Validating hash", "Hash value is correct", "Unable to open output file report",
                   "Decryption failed!", "Validate processing failed"}));
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

const auto kEveryPath =
    ::testing::Values(PublishPath::Unnamed, PublishPath::NamedRename, PublishPath::NamedLink);
const auto kPathName = [](const auto& testInfo) { return nameOf(testInfo.param); };
INSTANTIATE_TEST_SUITE_P(Paths, InjectedPublishingFaults, kEveryPath, kPathName);
INSTANTIATE_TEST_SUITE_P(Paths, Publishing, kEveryPath, kPathName);
INSTANTIATE_TEST_SUITE_P(Paths, FullDisk, kEveryPath, kPathName);

// --- a forged /proc
// --------------------------------------------------------------------------------

// In a mount namespace of its own, /proc is a tmpfs whose /proc/self/fd/N all point at another
// file of the folder: a link through them would give the clear-file name to that file. Forged
// from the start, it makes the program take the hidden name's way; forged while the clear file
// is written, it makes the publication fail. Neither touches the other file.
TEST_F(Faults, ForgedProcNeverGivesTheClearFileNameToAnotherFile) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "a sanitized or emulated program needs the real /proc";
  }
  if (::geteuid() != 0 || !commandWorks("unshare -m true")) {
    GTEST_SKIP() << "a mount namespace of its own needs root and unshare";
  }
  const std::string why = whyStraceCannotBeUsed();
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  testing::writeFileBytes(folder_ / "victim", {'m', 'i', 'n', 'e'});
  const std::string forge =
      "mount -t tmpfs none /proc && mkdir -p /proc/self/fd && for i in $(seq 0 63); do ln -s "
      "\"$0\" /proc/self/fd/$i; done";
  const struct {
    const char* when;
    std::string script;  // run in the namespace; "$@" is the program with its arguments
    Lines lines;
  } cases[] = {
      {"from the start", forge + " && exec \"$@\"", kSucceeded},
      // The clear file's flush is held back for three seconds; /proc is forged after one.
      {"while writing",
       "(sleep 1; " + forge + ") & " +
           underStrace("-e trace=fsync -e inject=fsync:delay_enter=3000000:when=1") + " \"$@\"",
       kWriteFailed},
  };
  const std::string victim = testing::shellQuote((folder_ / "victim").string());
  for (const auto& c : cases) {
    const RunResult result =
        run("unshare -m sh -c " + testing::shellQuote(c.script) + " " + victim);
    EXPECT_EQ(result.lines, c.lines) << c.when;
    EXPECT_EQ(result.status, c.lines == kSucceeded ? 0 : kFailed) << c.when;
    if (c.lines == kSucceeded) {
      EXPECT_TRUE(readFileBytes(folder_ / "report") == clear_);
      std::filesystem::remove(folder_ / "report");
    }
    expectOnly({"report.rcc", "victim"});
    EXPECT_TRUE(readFileBytes(folder_ / "victim") == (Bytes{'m', 'i', 'n', 'e'}));
    struct stat status {};
    ASSERT_EQ(::stat((folder_ / "victim").c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 1U) << c.when;
  }
}

// --- lost output
// ----------------------------------------------------------------------------------

// Standard output that cannot take the banner: the run does nothing and fails, whatever its mode.
TEST_F(Faults, OutputLostFromTheStartTouchesNothing) {
  const struct {
    const char* name;
    const char* redirection;  // applied to the program alone
  } outputs[] = {
      {"full", ">/dev/full"},
      {"closed", ">&-"},
  };
  const std::string validate = "report.rcc " + hash_;
  for (const auto& output : outputs) {
    for (const std::string& arguments : {validate, std::string("-a password"), std::string("")}) {
      int status = 0;
      const std::string printed = testing::runCommand(
          "cd " + testing::shellQuote(folder_.path().string()) + " && { " + programCommand() + " " +
              arguments + " " + output.redirection + " 2>/dev/null; echo $?; }",
          status);
      EXPECT_EQ(printed, "2\n") << output.name << ": " << arguments;
      expectNoClearFile();
    }
  }
}

// A console line that cannot be written ends the run there, even when later lines could be.
TEST_F(InjectedFaults, LineLostOnceEndsTheRunAtThatLine) {
  // The banner and the separator are the first two writes, "Hash value is correct" the fourth.
  const RunResult result = run(underStrace("-e trace=write -e inject=write:error=EIO:when=4"));
  EXPECT_EQ(result.lines, Lines{"Validating hash"});
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

TEST_F(Faults, ReaderThatHasGoneFailsTheRunWithoutASignal) {
  // The reader ends at once; the program starts writing a second later.
  int status = 0;
  const std::string printed =
      testing::runCommand("cd " + testing::shellQuote(folder_.path().string()) +
                              " && { { sleep 1; " + programCommand() + " report.rcc " + hash_ +
                              " 2>/dev/null; echo $? >status; } | true; cat status; }",
                          status);
  EXPECT_EQ(printed, "2\n");
  expectOnly({"report.rcc", "status"});
}

// --- the crypto library and memory
// ----------------------------------------------------------------

// The Linux program uses the system's crypto library, which reads the configuration that it is
// given. The Windows program's own library reads no configuration and loads no module at all,
// so there the same configuration changes nothing: had the library read one, it would have been
// this one.
TEST_F(Faults, CryptoLibraryWithoutTheAlgorithmsIsReportedAsSuch) {
  // A configuration of the crypto library that offers no digest and no cipher.
  const std::string configuration =
      "openssl_conf = init\n[init]\nproviders = providers\n[providers]\nbase = base\n"
      "[base]\nactivate = 1\n";
  testing::writeFileBytes(folder_ / "base-only.cnf",
                          Bytes(configuration.begin(), configuration.end()));
  const std::string environment = "OPENSSL_CONF=base-only.cnf OPENSSL_MODULES=.";
  const RunResult validate = run(environment);
  const RunResult cryptogram = runProgram({"-a", "password"}, {folder_.path(), environment});
  if (programIsWindows()) {
    EXPECT_EQ(validate.lines, kSucceeded);
    EXPECT_EQ(validate.status, 0);
    expectOnly({"base-only.cnf", "report", "report.rcc"});
    EXPECT_EQ(cryptogram.lines, runProgram({"-a", "password"}, {folder_.path(), ""}).lines);
    EXPECT_EQ(cryptogram.status, 0);
    return;
  }
  EXPECT_EQ(validate.lines, (Lines{"Validating hash", "Error: cryptographic library failure",
                                   "Hash validation failed", "Validate processing failed"}));
  EXPECT_EQ(validate.status, kFailed);
  expectOnly({"base-only.cnf", "report.rcc"});
  EXPECT_EQ(cryptogram.lines, Lines{"Error: cryptographic library failure"});
  EXPECT_EQ(cryptogram.status, kFailed);
}

// The crypto library fails while the content streams through the digest, in either pass: that
// is the library's failure, not the clear file's, and nothing is left.
TEST_F(Faults, DigestThatFailsMidStreamIsTheLibrarysFailure) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "the shim that breaks the digest works on the plain program built here only";
  }
  // One update a read of the body.
  constexpr std::size_t kUpdatesPerPass =
      kBodySize / kReadBufferSize + (kBodySize % kReadBufferSize == 0 ? 0 : 1);
  const Lines failure = {"Error: cryptographic library failure"};
  const struct {
    std::size_t update;
    Lines lines;
  } cases[] = {
      {2, concat({"Validating hash"},
                 concat(failure, {"Hash validation failed", "Validate processing failed"}))},
      {kUpdatesPerPass + 2,
       concat(kDecryptionStarted,
              concat(failure, {"Decryption failed!", "Validate processing failed"}))},
  };
  for (const auto& c : cases) {
    const RunResult result = run("TARVIK_TEST_FAILING_SHA1_UPDATE=" + std::to_string(c.update) +
                                 " LD_PRELOAD=" + testing::shellQuote(TARVIK_DIGEST_SHIM));
    EXPECT_EQ(result.lines, c.lines) << "update " << c.update;
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
  }
}

// Nothing on disk, and nothing in memory: the run ends at once, past every destructor, yet the
// shim, looking through the process's memory as it ends, finds the hash text nowhere, neither in
// the program's copy of its command line nor in the process's own.
TEST_F(Faults, MemoryThatRunsOutOnceTheHiddenFileExistsLeavesNothing) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP()
        << "the shim that takes the memory away works on the plain program built here only";
  }
  const RunResult result = run("TARVIK_TEST_SHIM=no-unnamed TARVIK_TEST_SECRET=" + hash_ +
                               " LD_PRELOAD=" + testing::shellQuote(TARVIK_PUBLISH_SHIM) + ":" +
                               testing::shellQuote(TARVIK_MEMORY_SHIM));
  EXPECT_EQ(result.lines,
            (Lines{"Validating hash", "Hash value is correct", "Error: out of memory"}));
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

// Cryptogram mode: memory runs out as the text is encrypted, and the text, longer than the block
// that the cipher takes of it, is found nowhere in the process's memory as it ends.
TEST_F(Faults, MemoryThatRunsOutInCryptogramModeLeavesNoCopyOfTheText) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP()
        << "the shim that takes the memory away works on the plain program built here only";
  }
  const std::string text = "a text of twenty-nine letters";
  const RunResult result = runProgram(
      {"-a", text}, {folder_.path(),
                     "TARVIK_TEST_MEMORY_RUNS_OUT=once-encrypting "
                     "TARVIK_TEST_SECRET='" +
                         text + "' LD_PRELOAD=" + testing::shellQuote(TARVIK_MEMORY_SHIM)});
  EXPECT_EQ(result.lines, Lines{"Error: out of memory"});
  EXPECT_EQ(result.status, kFailed);
}

// Memory runs out once the clear file has its name, and the folder's flush then fails: the name
// is taken back without needing memory, so the failed run leaves nothing under the clear-file
// name, on every way of publishing.
TEST_F(InjectedFaults, MemoryThatRunsOutOnceTheNameIsGivenLeavesNothing) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "the shims work on the plain program built here only";
  }
  const std::string shims =
      testing::shellQuote(TARVIK_PUBLISH_SHIM) + ":" + testing::shellQuote(TARVIK_MEMORY_SHIM);
  for (const char* refused : {"", "no-unnamed", "no-unnamed,no-noreplace"}) {
    const RunResult result =
        run(underStrace("-e trace=fsync -e inject=fsync:error=EIO:when=2") +
            " env TARVIK_TEST_MEMORY_RUNS_OUT=once-named TARVIK_TEST_SHIM=" + refused +
            " LD_PRELOAD=" + shims);
    EXPECT_EQ(result.lines, kWriteFailed) << refused;
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
    std::filesystem::remove(folder_ / "report");
  }
}

// Too little address space, at every size from where the program cannot even be loaded to where
// it succeeds: the run ends with a status, never a signal, and a failed run leaves nothing.
TEST_F(Faults, TooLittleMemoryIsNeverACrash) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "a sanitizer or an emulator needs far more address space than the program";
  }
  const auto runWithin = [this](std::size_t kib) {
    RunOptions options{folder_.path(), "ulimit -v " + std::to_string(kib) + ";"};
    options.allowErrorOutput = true;  // the loader's own complaint when it cannot load at all
    RunResult result = runProgram({"report.rcc", hash_}, options);
    std::filesystem::remove(folder_ / "report");
    return result;
  };
  std::size_t failing = 1024;                      // KiB: too little to load the program
  std::size_t succeeding = std::size_t{1} << 20U;  // KiB: plenty
  ASSERT_EQ(runWithin(succeeding).status, 0);
  while (succeeding - failing > 8) {
    const std::size_t middle = (failing + succeeding) / 2;
    (runWithin(middle).status == 0 ? succeeding : failing) = middle;
  }
  const Lines accepted = {"Error: out of memory", "Validate processing failed"};
  for (std::size_t kib = succeeding > 3072 ? succeeding - 3072 : 0; kib <= succeeding + 256;
       kib += 4) {
    const RunResult result = runWithin(kib);
    ASSERT_LT(result.status, 128) << kib << " KiB: " << result.errorOutput;
    if (result.status == 0) {
      EXPECT_EQ(result.lines, kSucceeded) << kib << " KiB";
    } else if (!result.lines.empty()) {
      EXPECT_NE(std::find(accepted.begin(), accepted.end(), result.lines.back()), accepted.end())
          << kib << " KiB: " << result.lines.back();
    }
    expectNoClearFile();
  }
}

// A small stack, from 16 KiB up: large working memory lives on the heap, so the run succeeds, or
// ends as any shortage does; never with a signal. The kernel puts the environment on the stack
// too, within the limit, so the program gets none: the caller's would decide whether the dynamic
// loader can even start it (the limit is set in a shell that has none either).
TEST_F(Faults, SmallStackIsNeverACrash) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "a sanitizer or an emulator needs a far larger stack than the program";
  }
  for (const std::size_t kib : {16U, 20U, 24U, 32U, 40U, 48U, 64U, 96U, 128U}) {
    RunOptions options{folder_.path(), "env -i /bin/sh -c 'ulimit -s " + std::to_string(kib) +
                                           " && exec \"$0\" \"$@\"'"};
    options.allowErrorOutput = true;
    const RunResult result = runProgram({"report.rcc", hash_}, options);
    ASSERT_LT(result.status, 128) << kib << " KiB: " << result.errorOutput;
    if (result.status == 0) {
      EXPECT_EQ(result.lines, kSucceeded) << kib << " KiB";
      std::filesystem::remove(folder_ / "report");
    } else {
      EXPECT_EQ(result.lines, concat(kDecryptionStarted, {"Error: out of memory"})) << kib;
    }
    expectNoClearFile();
  }
}

// --- the key in the process
// ----------------------------------------------------------------------

// Why the program's /proc/PID/cmdline is not the command line that the program itself holds, or
// empty when it is.
std::string whyCommandLineCannotBeSeen() {
  if (programIsWindows()) {
    return "under Wine /proc/PID/cmdline shows the arguments Wine was started with, not the "
           "command line that Windows keeps for the program";
  }
  if (!programRunsNatively()) {
    return "under an emulator /proc/PID/cmdline shows the emulator's own arguments";
  }
  return {};
}

// Anyone may read a process's command line while it runs (ps, /proc/PID/cmdline): in validate
// mode the hash is there, in cryptogram mode the text. Once the program has copied them, the
// arguments after its name are NULs. Each run is held for three seconds in its first read of the
// protected file, or in the write of its cryptogram, and its command line is read after one; a
// shell that leaves its process id behind, then becomes the program, tells where to read it.
TEST_F(InjectedFaults, CommandLineShowsTheProgramNameAloneWhileTheRunGoesOn) {
  const std::string why = whyCommandLineCannotBeSeen();
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const struct {
    std::vector<std::string> arguments;
    std::string held;
    Lines lines;
  } cases[] = {
      {{"report.rcc", hash_},
       "-P " + input() + " -e trace=read -e inject=read:delay_enter=3000000:when=1",
       kSucceeded},
      {{"-a", "password"},
       "-e trace=write -e inject=write:delay_enter=3000000:when=3",
       {"U/lsH4q3r8aKRsg6e7ARwA=="}},
  };
  for (const auto& c : cases) {
    // The shell names an empty file by its process id: a write would count among the
    // program's.
    const ScratchFolder seen;
    const std::string folder = testing::shellQuote(seen.path().string());
    std::string prefix =
        "(sleep 1; cd " + folder + " && cat /proc/$(echo [0-9]*)/cmdline >cmdline) & ";
    prefix += underStrace(c.held);
    prefix += " sh -c ': >\"$1/$$\"; shift; exec \"$@\"' sh " + folder;
    const RunResult result = runProgram(c.arguments, {folder_.path(), prefix});
    EXPECT_EQ(result.lines, c.lines) << c.arguments[0];
    EXPECT_EQ(result.status, 0);
    const Bytes shown = readFileBytes(seen / "cmdline");
    // The name, then a NUL for every byte of the arguments and of their ends.
    const std::string hidden(c.arguments[0].size() + c.arguments[1].size() + 3, '\0');
    EXPECT_EQ(std::string(shown.begin(), shown.end()), TARVIK_BUILT_PROGRAM + hidden)
        << c.arguments[0];
  }
  expectClearFile();
}

// A signal whose default action dumps core ends a run: the process's memory holds the key, yet
// no core file is written. Once in the validation pass, where the kernel ends the process
// directly, once in the decryption pass by a way that hides a named file, where the program's
// handler removes that file first.
TEST_F(InjectedFaults, SignalThatDumpsCoreLeavesNoCoreFile) {
  if (!programRunsNatively()) {
    GTEST_SKIP() << "an emulator writes core files of its own";
  }
  int status = 0;
  std::string pattern = testing::runCommand("cat /proc/sys/kernel/core_pattern", status);
  pattern = pattern.substr(0, pattern.find('\n'));
  if (status != 0 || pattern.empty() || pattern[0] == '|' ||
      pattern.find('/') != std::string::npos) {
    GTEST_SKIP() << "core files go elsewhere than the working folder: core_pattern is " << pattern;
  }
  // A shell that ends itself with the same signal shows whether core files are written at all.
  const std::string unlimited = "ulimit -c unlimited && ";
  testing::runCommand("cd " + testing::shellQuote(folder_.path().string()) + " && " + unlimited +
                          "sh -c 'kill -QUIT $$' 2>/dev/null",
                      status);
  if (listFolder(folder_.path()).size() < 2) {
    GTEST_SKIP() << "a process that dumps core writes no core file here";
  }
  for (const std::string& name : listFolder(folder_.path())) {
    if (name != "report.rcc") {
      std::filesystem::remove(folder_ / name);
    }
  }

  const std::string quit = std::to_string(SIGQUIT);
  const RunResult validating = runToItsEnd(
      unlimited +
          underStrace("-P " + input() + " -e trace=read -e inject=read:signal=" + quit + ":when=1"),
      PublishPath::Unnamed);
  EXPECT_EQ(validating.lines, Lines{"Validating hash"});
  EXPECT_EQ(validating.status, 128 + SIGQUIT);
  expectNoClearFile();
  const std::string why = whyPathCannotBeTested(PublishPath::NamedRename);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult decrypting =
      runToItsEnd(unlimited + underStrace("-e trace=write -e inject=write:signal=" + quit +
                                          ":when=" + clearFileWrite(2)),
                  PublishPath::NamedRename);
  EXPECT_EQ(decrypting.lines, kDecryptionStarted);
  EXPECT_EQ(decrypting.status, 128 + SIGQUIT);
  expectNoClearFile();
}

// --- another user
// ---------------------------------------------------------------------------------

// Runs as an unprivileged user, for what root's privileges would hide.
class AsAnotherUser : public Faults {
protected:
  static constexpr const char* kAsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups";

  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "switching to another user needs root";
    }
    // The usage text proves that the program itself ran: an emulator that cannot open the
    // program ends with status 1 too.
    RunOptions probe{folder_.path(), kAsNobody};
    probe.allowErrorOutput = true;
    const RunResult usage = runProgram({}, probe);
    if (usage.status != 1 || usage.lines != usageLines()) {
      GTEST_SKIP() << "the program cannot be run as nobody from where it was built";
    }
    Faults::SetUp();
  }
};

TEST_F(AsAnotherUser, WritesIntoAFolderItCannotList) {
  std::filesystem::permissions(
      folder_.path(), std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec |
                          std::filesystem::perms::group_write | std::filesystem::perms::group_exec |
                          std::filesystem::perms::others_write |
                          std::filesystem::perms::others_exec);
  const RunResult result = run(kAsNobody);
  EXPECT_EQ(result.lines, kSucceeded);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(readFileBytes(folder_ / "report") == clear_);
}

TEST_F(AsAnotherUser, RefusesAClearFileItCannotRead) {
  std::filesystem::permissions(folder_.path(), std::filesystem::perms::all);
  testing::writeFileBytes(folder_ / "report", {'k', 'e', 'e', 'p'});
  std::filesystem::permissions(folder_ / "report", std::filesystem::perms::none);
  const RunResult result = run(kAsNobody);
  EXPECT_EQ(result.lines,
            (Lines{"Output file report already exists", "Validate processing failed"}));
  EXPECT_EQ(result.status, kFailed);
  EXPECT_TRUE(readFileBytes(folder_ / "report") == (Bytes{'k', 'e', 'e', 'p'}));
}

// A folder that the user may read but not search: whether anything stands at the clear-file
// name cannot be known, so the run is refused, with the system's reason, not as a name taken.
TEST_F(AsAnotherUser, ClearFileNameThatCannotBeLookedAtIsRefusedWithTheReason) {
  std::filesystem::permissions(folder_.path(), std::filesystem::perms::all);
  std::filesystem::create_directory(folder_ / "closed");
  std::filesystem::copy_file(folder_ / "report.rcc", folder_ / "closed" / "report.rcc");
  std::filesystem::permissions(folder_ / "closed", std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::others_read |
                                                       std::filesystem::perms::others_write);
  const RunResult result = runProgram({"closed/report.rcc", hash_}, {folder_.path(), kAsNobody});
  EXPECT_EQ(result.lines, (Lines{"Cannot check output file closed/report: Permission denied",
                                 "Validate processing failed"}));
  EXPECT_EQ(result.status, kFailed);
  EXPECT_EQ(listFolder(folder_ / "closed"), Lines{"report.rcc"});
}

}  // namespace
}  // namespace tarvik::e2e
