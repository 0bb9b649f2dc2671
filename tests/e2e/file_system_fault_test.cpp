// File systems that behave unlike a local disk: one that makes inode numbers up, so that no two
// files can be told apart by device and inode (FUSE, here), and one that turns read-only while
// the clear file is named (ext4 on a loop device, after an error). Each needs root and what it
// mounts; without them the tests skip with the reason.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "faults.h"

namespace tarvik::e2e {
namespace {

// Waits up to ten seconds for `done`.
template <typename Done>
bool waitFor(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool isMountPoint(const std::filesystem::path& path) {
  return commandWorks("mountpoint -q " + testing::shellQuote(path.string()));
}

// Shell text that, in the background, waits for the clear-file name to be given, then makes
// another file with `make` (shell text that writes the file "other", and may look at "report")
// and renames it onto the name with rename(2) itself: mv refuses to, since the two files show the
// same device and inode.
std::string renameOntoTheNameItself(const std::string& make) {
  return "(for i in $(seq 500); do [ -e report ] && break; sleep 0.01; done; " + make +
         " && /usr/bin/python3 -c 'import os; os.rename(\"other\", \"report\")') & ";
}

// The folder is a FUSE file system that gives every file the inode number 42
// (made_up_inodes_fs.py). It has no unnamed files and no rename that refuses to replace, so the
// clear file is written under a hidden name and named by a link.
class MadeUpInodeNumbers : public Faults {
protected:
  // Why the file system cannot be mounted and the program steered here, or empty when it can.
  static std::string whyCannotMount() {
    if (::geteuid() != 0 || !std::filesystem::exists("/dev/fuse")) {
      return "mounting a FUSE file system needs root and /dev/fuse";
    }
    if (!commandWorks("/usr/bin/python3 -c 'import fusepy'")) {
      return "Debian's python3-fusepy is not installed";
    }
    return whyStraceCannotBeUsed();
  }

  void mount(const std::string& options) {
    int status = 0;
    testing::runCommand("/usr/bin/python3 " +
                            testing::shellQuote(TARVIK_E2E_SOURCES "/made_up_inodes_fs.py") + " " +
                            testing::shellQuote(folder_.path().string()) + " " + options +
                            " >/dev/null 2>&1 &",
                        status);
    ASSERT_TRUE(waitFor([this] { return isMountPoint(folder_.path()); }))
        << "the FUSE file system did not come up";
    mounted_ = true;
    Faults::SetUp();
  }

  void SetUp() override {}  // each test mounts its own

  void TearDown() override {
    if (mounted_) {
      // The file system's program ends once it is unmounted.
      EXPECT_TRUE(waitFor([this] { return ::umount(folder_.path().c_str()) == 0; }));
    }
  }

  // Another file under the clear-file name, byte for byte, and no file that holds the clear
  // content; FUSE's own stand-in names for files still open may come and go.
  void expectTheirsAloneUnderTheName(const Bytes& theirs) {
    ASSERT_TRUE(std::filesystem::exists(folder_ / "report")) << "the other file is gone";
    EXPECT_TRUE(readFileBytes(folder_ / "report") == theirs);
    for (const std::string& name : listFolder(folder_.path())) {
      EXPECT_FALSE(readFileBytes(folder_ / name) == clear_) << name << " holds the clear content";
    }
  }

  bool mounted_ = false;
};

// The folder's flush fails while another process renames its file onto the clear-file name: the
// name is removed again from what is there, and given back to that other file, told from the
// program's by its time of the last change: it is as long as the clear file.
TEST_F(MadeUpInodeNumbers, FileRenamedOntoTheNameIsNotTakenForTheProgramsOwn) {
  const std::string why = whyCannotMount();
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_NO_FATAL_FAILURE(mount("--fsyncdir-error"));
  const Lines trace = traceRun("openat,fsync", "", PublishPath::Unnamed, "", kFailed);
  const std::string folder =
      returnedDescriptor(trace, R"(^openat\(AT_FDCWD, "\.", O_RDONLY[^)]*O_DIRECTORY)");
  const std::size_t flush = callNumber(trace, "fsync", "^fsync\\(" + folder + "\\)");
  ASSERT_NE(flush, 0U) << "no flush of the folder in the trace";
  const RunResult result =
      run(renameOntoTheNameItself("head -c " + std::to_string(kBodySize) + " /dev/zero >other") +
          underStrace("-e trace=fsync -e inject=fsync:delay_enter=2000000:when=" +
                      std::to_string(flush)));
  EXPECT_EQ(result.lines, kWriteFailed);
  EXPECT_EQ(result.status, kFailed);
  expectTheirsAloneUnderTheName(Bytes(kBodySize, 0));
}

// The folder's flush succeeds; another process renames its file onto the clear-file name while
// the link that gives it returns: the name is looked at and found to be another file's. Its time
// of the last change of content is copied from the clear file; it is told apart by its size
// where every file has one inode number, and by its time of the last change of status alone
// where each name has a number of its own (the inode number then tells nothing).
class RenamedOntoTheNameJustGiven : public MadeUpInodeNumbers,
                                    public ::testing::WithParamInterface<bool> {};

TEST_P(RenamedOntoTheNameJustGiven, FileIsNotPublished) {
  const std::string why = whyCannotMount();
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const bool numberPerName = GetParam();
  ASSERT_NO_FATAL_FAILURE(mount(numberPerName ? "--number-per-name" : ""));
  const Bytes theirs = numberPerName ? Bytes(kBodySize, 0) : Bytes{'t', 'h', 'e', 'i', 'r', 's'};
  const std::string make = numberPerName ? "head -c " + std::to_string(kBodySize) + " /dev/zero"
                                         : std::string("printf theirs");
  const RunResult result =
      run(renameOntoTheNameItself(make + " >other && touch -r report other") +
          underStrace("-e trace=linkat -e inject=linkat:delay_exit=2000000:when=1"));
  EXPECT_EQ(result.lines,
            concat(kDecryptionStarted, {"Output file report already exists", "Decryption failed!",
                                        "Validate processing failed"}));
  EXPECT_EQ(result.status, kFailed);
  expectTheirsAloneUnderTheName(theirs);
}

INSTANTIATE_TEST_SUITE_P(Inodes, RenamedOntoTheNameJustGiven, ::testing::Bool(),
                         [](const auto& testInfo) {
                           return std::string(testInfo.param ? "NumberPerName" : "OneNumber");
                         });

// Each name has an inode number of its own, a hard link's too, so the clear-file name, given by a
// link, never shows the open file's number: the name is told to be the program's own by its size
// and times, and the run succeeds.
TEST_F(MadeUpInodeNumbers, NameWithANumberOfItsOwnIsTheProgramsOwnFile) {
  const std::string why = whyCannotMount();
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_NO_FATAL_FAILURE(mount("--number-per-name"));
  const RunResult result = run("");
  EXPECT_EQ(result.lines, kSucceeded);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(readFileBytes(folder_ / "report") == clear_);
}

// The folder is an ext4 file system on a loop device, mounted to turn read-only on an error. While
// the folder's flush, or the flush of its whole file system, is delayed (for long enough that a
// busy machine still forces the error within the delay), an error is forced on it: the name just
// given may never reach the disk, so the run fails. The name can be neither removed nor emptied
// then; once the file system is mounted again, it is gone.
class TurningReadOnly : public Faults {
protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "mounting a loop device needs root";
    }
    const std::string why = whyStraceCannotBeUsed();
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    if (!std::filesystem::exists("/dev/loop-control") || !commandWorks("mkfs.ext4 -V")) {
      GTEST_SKIP() << "no loop devices here, or no mkfs.ext4";
    }
    image_ = (images_ / "ext4").string();
    ASSERT_TRUE(commandWorks("truncate -s 64M " + testing::shellQuote(image_) +
                             " && mkfs.ext4 -q " + testing::shellQuote(image_)));
    if (!mountImage("errors=remount-ro")) {
      GTEST_SKIP() << "the ext4 image cannot be mounted on a loop device here";
    }
    int status = 0;
    std::string device = testing::runCommand(
        "findmnt -n -o SOURCE " + testing::shellQuote(folder_.path().string()), status);
    device = std::filesystem::path(device.substr(0, device.find('\n'))).filename().string();
    trigger_ = "/sys/fs/ext4/" + device + "/trigger_fs_error";
    if (!std::filesystem::exists(trigger_)) {
      GTEST_SKIP() << "this kernel cannot force an error on ext4 (" << trigger_ << ")";
    }
    std::filesystem::remove_all(folder_ / "lost+found");
    Faults::SetUp();
    settle();
  }

  // Puts what the folder holds on disk: an error forced later loses whatever is not.
  void settle() {
    ASSERT_TRUE(commandWorks("sync -f " + testing::shellQuote(folder_.path().string())));
  }

  void TearDown() override {
    if (mounted_) {
      ::umount(folder_.path().c_str());
    }
  }

  bool mountImage(const char* options) {
    mounted_ =
        commandWorks("mount -o loop," + std::string(options) + " " + testing::shellQuote(image_) +
                     " " + testing::shellQuote(folder_.path().string()));
    return mounted_;
  }

  // Shell text that, in the background, waits for the clear-file name to be given, then forces
  // an error on the file system.
  std::string errorOnceNamed() const {
    return "(for i in $(seq 500); do [ -e report ] && break; sleep 0.01; done; echo 1 >" +
           testing::shellQuote(trigger_) + ") & ";
  }

  // What the run left, as the file system shows it once mounted again (its journal replayed),
  // ready for another run.
  void expectNothingOnceMountedAgain() {
    ASSERT_EQ(::umount(folder_.path().c_str()), 0);
    mounted_ = false;
    ASSERT_TRUE(mountImage("errors=remount-ro"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "report"));
  }

  testing::ScratchFolder images_;
  std::string image_;
  std::string trigger_;
  bool mounted_ = false;
};

const Lines kNameKeptOnAFailingDisk =
    concat(kDecryptionStarted, {"Output file report could not be removed after an error",
                                "Decryption failed!", "Validate processing failed"});

TEST_F(TurningReadOnly, FolderFlushOfAFileSystemTurnedReadOnlyFailsTheRun) {
  const std::string flush = folderFlushNumber(PublishPath::Unnamed);
  settle();
  const RunResult result =
      run(errorOnceNamed() +
          underStrace("-e trace=fsync -e inject=fsync:delay_enter=4000000:when=" + flush));
  EXPECT_EQ(result.lines, kNameKeptOnAFailingDisk);
  EXPECT_EQ(result.status, kFailed);
  expectNothingOnceMountedAgain();
}

// A folder that the user may write to but not list is flushed with its whole file system. Some
// kernels answer that with success on a file system that has turned read-only, as strace makes
// this one answer in the second case.
TEST_F(TurningReadOnly, FileSystemFlushOfAFileSystemTurnedReadOnlyFailsTheRun) {
  const std::string why = whyCannotRunAsNobody(folder_.path());
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  std::filesystem::permissions(
      folder_.path(), std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec |
                          std::filesystem::perms::group_write | std::filesystem::perms::group_exec |
                          std::filesystem::perms::others_write |
                          std::filesystem::perms::others_exec);
  settle();
  for (const std::string answer : {"", ":retval=0"}) {
    const RunResult result =
        run(errorOnceNamed() +
            underStrace("-e trace=syncfs -e inject=syncfs" + answer + ":delay_enter=4000000") +
            " " + kAsNobody);
    EXPECT_EQ(result.lines, kNameKeptOnAFailingDisk) << answer;
    EXPECT_EQ(result.status, kFailed) << answer;
    expectNothingOnceMountedAgain();
  }
}

}  // namespace
}  // namespace tarvik::e2e
