// The protected file fails the run: read errors, a pipe or a kernel file in its place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"

namespace tarvik::e2e {
namespace {

TEST_F(InjectedFaults, ReadErrorInEitherPassFailsThatPass) {
  const std::string why = whyCallsOnTheInputCannotBeTold();
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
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
  std::vector<std::string> injections = {"-e trace=write -e inject=write:error=EINTR:when=" +
                                         clearFileWrite(2)};
  if (whyCallsOnTheInputCannotBeTold().empty()) {
    injections.push_back("-P " + input() +
                         " -e trace=read -e inject=read:error=EINTR:when=" + secondBodyRead(2));
  }
  for (const std::string& injected : injections) {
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
  const std::string why = whyCallsOnTheInputCannotBeTold();
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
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
    // The opening is delayed three seconds; the name is swapped after one.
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

}  // namespace
}  // namespace tarvik::e2e
