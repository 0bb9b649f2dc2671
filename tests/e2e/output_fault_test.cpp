// The clear file and the console fail the run: write and sync errors, names taken or moved
// while the clear file is named, folders that take no file, a full disk, a forged /proc, lost
// output, another user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include "faults.h"

namespace tarvik::e2e {
namespace {

TEST_P(InjectedPublishingFaults, WriteAndSyncErrorsLeaveNothing) {
  // The first sync is the clear file's; the folder's, once the name is given, fails with an I/O
  // error or because its file system has turned read-only since: the name is removed again.
  const std::string flush = folderFlushNumber(GetParam());
  for (const std::string& injected :
       {"-e trace=write -e inject=write:error=EIO:when=" + clearFileWrite(2),
        std::string("-e trace=fsync -e inject=fsync:error=EIO:when=1"),
        "-e trace=fsync -e inject=fsync:error=EIO:when=" + flush,
        "-e trace=fsync -e inject=fsync:error=EROFS:when=" + flush}) {
    const RunResult result = run(underStrace(injected));
    EXPECT_EQ(result.lines, kWriteFailed) << injected;
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
  }
}

// A file system that answers writes with 0 bytes written, from the clear file's first write on:
// the run fails instead of trying for ever (strace's time limit would end it). Its failure line
// is written the same way, so it is lost too, and the run ends there.
TEST_P(InjectedPublishingFaults, WritesThatWriteNothingFailTheRun) {
  // The clear file's first write is the first of a whole buffer (a sanitizer writes too).
  const std::size_t first = callNumber(traceRun("write", "", GetParam()), "write",
                                       ", " + std::to_string(kReadBufferSize) + "\\)");
  ASSERT_NE(first, 0U) << "no write of a whole buffer in the trace";
  const RunResult result = run(
      underStrace("-e trace=write -e inject=write:retval=0:when=" + std::to_string(first) + "+"));
  EXPECT_EQ(result.lines, kDecryptionStarted);
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

// A failed run lets its file go only once it is empty, and the emptying is on disk first: every
// truncation of the clear file is followed by a flush of it before it is closed.
TEST_P(InjectedPublishingFaults, FileLetGoAfterAFailureIsEmptiedDurably) {
  const testing::ScratchFolder traces;
  const std::string file = (traces / "trace").string();
  const RunResult result = run(
      "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; timeout 60 strace -f -qq -o " +
      testing::shellQuote(file) +
      " -e trace=write,ftruncate,fsync,close -e inject=write:error=EIO:when=" + clearFileWrite(2) +
      " --");
  EXPECT_EQ(result.lines, kWriteFailed);
  const Lines trace = readTrace(file);
  const std::regex truncation(R"(^ftruncate\((\d+), 0\) += 0)");
  std::string emptied;
  for (const std::string& line : trace) {
    std::smatch match;
    if (emptied.empty() && std::regex_search(line, match, truncation)) {
      emptied = match[1];
    } else if (!emptied.empty() && line.rfind("fsync(" + emptied + ")", 0) == 0) {
      return;  // flushed before it was closed
    } else if (!emptied.empty() && line.rfind("close(" + emptied + ")", 0) == 0) {
      FAIL() << "the emptied file was closed unflushed";
    }
  }
  FAIL() << (emptied.empty() ? "the clear file was never emptied" : "the emptying was not flushed");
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
// The clear-file name is removed again by moving it aside first: where that works, only the hidden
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

// Another process renames its own file onto the clear-file name while the folder is flushed: the
// name is looked at once more after the flush, so the run ends as a name taken, and that file
// stays, byte for byte.
TEST_P(InjectedPublishingFaults, FileRenamedOntoTheNameWhileTheFolderIsFlushedIsLeftAlone) {
  const std::string flush = folderFlushNumber(GetParam());
  const RunResult result =
      run(kRenameOntoTheNameOnceGiven +
          underStrace("-e trace=fsync -e inject=fsync:delay_enter=2000000:when=" + flush));
  EXPECT_EQ(result.lines, kNameTaken);
  EXPECT_EQ(result.status, kFailed);
  expectOnly({"report", "report.rcc"});
  EXPECT_TRUE(readFileBytes(folder_ / "report") == kTheirs);
}

// A second name made for the program's file while the run goes on, by someone who can see the
// file: a failed run empties the file before it lets it go, so that name keeps no clear content.
// The hidden file is linked to the clear-file name while it is renamed to it, or to another name
// before a signal ends the run; or the published file is linked to another name while the
// folder's flush, which then fails, is delayed.
TEST_F(Faults, OtherNamesOfTheFileOfAFailedRunKeepNoClearContent) {
  const std::string why = whyCannotInjectOn(PublishPath::NamedRename);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult linkedWhileRenamed = run(
      "(for i in $(seq 500); do ls .report.*.partial >/dev/null 2>&1 && break; sleep 0.01; done; "
      "sleep 0.5; ln .report.*.partial report) & " +
          underStrace("-e trace=renameat2 -e inject=renameat2:delay_enter=2000000:when=1"),
      PublishPath::NamedRename);
  EXPECT_EQ(linkedWhileRenamed.lines, kNameTaken);
  EXPECT_EQ(linkedWhileRenamed.status, kFailed);
  expectOnly({"report", "report.rcc"});
  EXPECT_EQ(std::filesystem::file_size(folder_ / "report"), 0U);
  std::filesystem::remove(folder_ / "report");

  // A signal ends the run instead, once the file is whole: at the first random bytes the program
  // asks for after the clear file's flush (its spare hidden name), which is delayed meanwhile.
  const Lines trace = traceRun("fsync,getrandom", "", PublishPath::NamedRename);
  const std::size_t spareName = callNumber(trace, "getrandom", ".", "^fsync\\(");
  ASSERT_NE(spareName, 0U) << "no random bytes asked for after the flush";
  const RunResult linkedThenEnded = runToItsEnd(
      "(for i in $(seq 500); do ls .report.*.partial >/dev/null 2>&1 && break; sleep 0.01; done; "
      "ln .report.*.partial other) & " +
          underStrace("-e trace=fsync,getrandom -e inject=fsync:delay_enter=1500000:when=1 "
                      "-e inject=getrandom:signal=TERM:when=" +
                      std::to_string(spareName)),
      PublishPath::NamedRename);
  EXPECT_EQ(linkedThenEnded.lines, kDecryptionStarted);
  EXPECT_EQ(linkedThenEnded.status, 128 + SIGTERM);
  expectOnly({"other", "report.rcc"});
  EXPECT_EQ(std::filesystem::file_size(folder_ / "other"), 0U);
  std::filesystem::remove(folder_ / "other");

  const std::string flush = folderFlushNumber(PublishPath::Unnamed);
  const RunResult linkedWhileFlushed = run(
      "(for i in $(seq 500); do [ -e report ] && break; sleep 0.01; done; ln report other) & " +
      underStrace("-e trace=fsync -e inject=fsync:error=EIO:delay_enter=2000000:when=" + flush));
  EXPECT_EQ(linkedWhileFlushed.lines, kWriteFailed);
  EXPECT_EQ(linkedWhileFlushed.status, kFailed);
  expectOnly({"other", "report.rcc"});
  EXPECT_EQ(std::filesystem::file_size(folder_ / "other"), 0U);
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
// the name no longer stands for the clear file, so it is not removed.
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

// The clear-file name is moved aside to be removed again, and what it then stands for cannot be
// looked at: the name is given back, to this file emptied or to another, and a clear-file name
// that stays is reported.
TEST_F(Faults, NameWhoseFileCannotBeToldIsReportedAsKept) {
  const std::string why = whyCannotInjectOn(PublishPath::NamedRename);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult result = run(underStrace("-e trace=fsync -e inject=fsync:error=EIO:when=2") +
                               " env TARVIK_TEST_SHIM=no-hidden-stat LD_PRELOAD=" +
                               testing::shellQuote(TARVIK_PUBLISH_SHIM) +
                               " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"");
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
  // The move aside is delayed two seconds before and two after it is made.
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
      // The clear file's flush is delayed three seconds; /proc is forged after one.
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
  if (TARVIK_SANITIZED) {
    GTEST_SKIP() << "the sanitizer writes to a pipe of its own to check a dynamic type, a write "
                    "the count below would take for a line";
  }
  // The banner and the separator are the first two writes, "Hash value is correct" the fourth.
  const RunResult result = run(underStrace("-e trace=write -e inject=write:error=EIO:when=4"));
  EXPECT_EQ(result.lines, Lines{"Validating hash"});
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

// Standard output set not to block, by whoever shares it, and full for a moment: the program waits
// for room, as it would on output that blocks, and its run is whole.
TEST_F(Faults, FullOutputSetNotToBlockIsWaitedFor) {
  if (programIsWindows()) {
    GTEST_SKIP() << "a pipe set not to block is Linux's own";
  }
  OnePagePipe output;
  output.fill(OnePagePipe::kPage);
  const int flags = ::fcntl(output.ends[1], F_GETFL);
  ASSERT_EQ(::fcntl(output.ends[1], F_SETFL, flags | O_NONBLOCK), 0);
  const pid_t child = startWithOutput(programInFolder(PublishPath::Unnamed), output.ends[1]);
  ASSERT_GE(child, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string printed = output.readToEnd();
  bool ended = false;
  const int status = waitForEnd(child, std::chrono::seconds(30), ended);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_GE(printed.size(), std::size_t{OnePagePipe::kPage});
  EXPECT_EQ(printed.substr(OnePagePipe::kPage + 69),
            "Validating hash\nHash value is correct\nDecrypting file report.rcc\nDecryption to "
            "report complete\nValidate processing completed successfully\n");
  expectClearFile();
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

// --- another user
// ---------------------------------------------------------------------------------

// Runs as an unprivileged user, for what root's privileges would hide. The program built here
// and its publication shim are started from copies in a folder open to others, since the clone
// may lie in one closed to them (under /root, say).
class AsAnotherUser : public Faults {
protected:
  void SetUp() override {
    if (programRunsNatively() && ::geteuid() == 0) {
      copyForOthers();
    }
    const std::string why = whyCannotRunAsNobody(folder_.path(), PublishPath::Unnamed, program_);
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    Faults::SetUp();
  }

  void copyForOthers() {
    namespace fs = std::filesystem;
    fs::permissions(copies_.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    program_ = copies_ / "TarvikValidate";
    shim_ = copies_ / "publish_shim.so";
    fs::copy_file(TARVIK_BUILT_PROGRAM, program_);
    fs::copy_file(TARVIK_PUBLISH_SHIM, shim_);
  }

  ScratchFolder copies_;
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

// A clear file whose mode lets nobody write to it (umask 0277), and a step after its name was
// given fails (its close); the name, or the hidden name it was moved to, cannot be removed. The
// file is emptied through the descriptor the program kept, not opened again by name, which its
// mode would refuse.
TEST_F(AsAnotherUser, FileThatNoOneMayWriteToIsEmptiedThroughItsOwnDescriptor) {
  std::filesystem::permissions(folder_.path(), std::filesystem::perms::all);
  const char* const umask = "umask 0277; ";
  for (const PublishPath path : {PublishPath::Unnamed, PublishPath::NamedRename}) {
    std::string why = whyCannotInjectOn(path);
    if (why.empty()) {
      why = whyCannotRunAsNobody(folder_.path(), path, program_, shim_);
    }
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    const Lines trace = traceRun("fcntl,close", kAsNobody, path, umask);
    const std::string duplicate = returnedDescriptor(trace, "^fcntl\\(\\d+, F_DUPFD_CLOEXEC");
    const std::size_t close =
        callNumber(trace, "close", "^close\\(" + duplicate + "\\)", "^fcntl\\(\\d+, F_DUPFD");
    ASSERT_NE(close, 0U) << "no close of a duplicate in the trace";
    const std::string failedClose = "-e inject=close:error=EIO:when=" + std::to_string(close);
    // The move of the clear-file name aside: the first rename on the unnamed way, the second on
    // the way by rename.
    const std::string moveAside = path == PublishPath::Unnamed ? "1" : "2";
    const struct {
      std::string injected;
      Lines lines;
      bool nameStays;
    } cases[] = {
        {"-e trace=close,renameat2 -e inject=renameat2:error=EPERM:when=" + moveAside, kNameKept,
         true},
        {"-e trace=close,unlinkat -e inject=unlinkat:error=EPERM", kWriteFailed, false},
    };
    for (const auto& c : cases) {
      const RunResult result =
          run(umask + underStrace(c.injected + " " + failedClose) + " " + kAsNobody, path);
      EXPECT_EQ(result.lines, c.lines) << nameOf(path) << ": " << c.injected;
      EXPECT_EQ(result.status, kFailed);
      const Lines left = listFolder(folder_.path());
      EXPECT_EQ(std::count(left.begin(), left.end(), "report") == 1, c.nameStays) << c.injected;
      EXPECT_EQ(left.size(), 2U) << nameOf(path) << ": " << c.injected;
      for (const std::string& name : left) {
        if (name != "report.rcc") {
          EXPECT_EQ(std::filesystem::file_size(folder_ / name), 0U) << name << ": " << c.injected;
          std::filesystem::remove(folder_ / name);
        }
      }
    }
  }
}

// A folder that takes new names but removes none, and that the user may write to but not list, so
// that the program opens it as a path alone: its flags are read all the same, and no hidden file
// is made there.
TEST_F(AsAnotherUser, AppendOnlyFolderItCannotListGetsNoHiddenFile) {
  std::string why = whyPathCannotBeTested(PublishPath::NamedRename);
  if (why.empty()) {
    why = whyCannotRunAsNobody(folder_.path(), PublishPath::NamedRename, program_, shim_);
  }
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::owner_exec |
                                                   std::filesystem::perms::others_write |
                                                   std::filesystem::perms::others_exec);
  const std::string folder = testing::shellQuote(folder_.path().string());
  if (!commandWorks("chattr +a " + folder)) {
    GTEST_SKIP() << "the scratch folder's file system takes no append-only flag";
  }
  const RunResult result = run(kAsNobody, PublishPath::NamedRename);
  ASSERT_TRUE(commandWorks("chattr -a " + folder));
  EXPECT_EQ(result.lines,
            (Lines{"Validating hash", "Hash value is correct", "Unable to open output file report",
                   "Decryption failed!", "Validate processing failed"}));
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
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
