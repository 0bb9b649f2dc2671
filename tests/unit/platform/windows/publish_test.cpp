// The Windows publishing where the system's calls fail as a file system or another program
// holding the file makes them fail: the result, and in whole runs the line it prints and what
// the folder holds afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/validate_tool.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/windows/faults.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using platform::Fault;
using platform::injectFault;
using platform::kEveryTime;
using platform::PendingFile;
using testing::Bytes;
using testing::fromHex;
using testing::listFolder;
using testing::makeCountingBytes;
using testing::readFileBytes;
using testing::ScratchFolder;
using testing::writeFileBytes;

using Names = std::vector<std::string>;

// A step after the rename through the handle fails, and the file cannot be marked for removal:
// the name stays, on the file emptied through its handle.
TEST(WindowsPublish, NameThatCannotBeTakenBackStaysOnTheEmptiedFile) {
  const ScratchFolder folder;
  const std::string target = (folder / "clear").string();
  const auto file = PendingFile::create(target);
  ASSERT_NE(file, nullptr);
  const Bytes content = makeCountingBytes(100'000);
  ASSERT_TRUE(file->write(content.data(), content.size()));
  ASSERT_TRUE(file->commit());
  injectFault(Fault::Flush, 1, ERROR_IO_DEVICE);
  injectFault(Fault::Mark, kEveryTime, ERROR_INVALID_FUNCTION);
  EXPECT_EQ(file->publish(), PendingFile::PublishResult::FailedNameKept);
  platform::clearFaults();
  EXPECT_EQ(listFolder(folder.path()), Names{"clear"});
  EXPECT_EQ(std::filesystem::file_size(target), 0U);
}

struct Injection {
  Fault fault;
  unsigned count;
  DWORD error;
};

// What a run leaves in the folder beside the protected file.
enum class Left { ClearFile, Nothing, EmptyHiddenFile, WholeHiddenFile };

struct FaultCase {
  const char* name;
  std::vector<Injection> faults;
  Left left;
  int callsInUseBeyondTheBound;  // each one tried for a second
};

void PrintTo(const FaultCase& faultCase, std::ostream* out) { *out << faultCase.name; }

// Whole runs on the bundled sample (samples/sha1), made by the openssl command-line tool.
class FaultedRun : public ::testing::TestWithParam<FaultCase> {
protected:
  FaultedRun() { writeFileBytes(folder_ / "report.rcc", fromHex(TARVIK_SAMPLE_PROTECTED)); }
  ~FaultedRun() override { platform::clearFaults(); }

  // The lines after the banner's two.
  std::string runWhole() {
    const ConsoleCapture console;
    const char* arguments[] = {"TarvikValidate", input_.c_str(), TARVIK_SAMPLE_HASH};
    status_ = runTarvikValidate(3, arguments, std::nullopt);
    const std::string& text = console.text();
    return text.substr(text.find('\n', text.find('\n') + 1) + 1);
  }

  ScratchFolder folder_;
  const std::string input_ = (folder_ / "report.rcc").string();
  const std::string clearName_ = (folder_ / "report").string();
  int status_ = -1;
};

TEST_P(FaultedRun, PrintsItsLineAndLeavesNoClearContentButWhereItSays) {
  for (const Injection& injection : GetParam().faults) {
    injectFault(injection.fault, injection.count, injection.error);
  }
  const auto started = std::chrono::steady_clock::now();
  const std::string lines = runWhole();
  const auto took = std::chrono::steady_clock::now() - started;
  platform::clearFaults();
  const std::chrono::seconds inUse(GetParam().callsInUseBeyondTheBound);
  // Each call on a file in use is tried for a whole second by the system's clock, which ticks every
  // few milliseconds. How much longer a run takes depends on how busy the machine is, so only the
  // lower bound is a fact of the program's.
  EXPECT_GE(took, inUse - std::chrono::milliseconds(50));
  const std::string start =
      "Validating hash\nHash value is correct\nDecrypting file " + input_ + "\n";
  const std::string failed = "\nDecryption failed!\nValidate processing failed\n";
  const Bytes clear = fromHex(TARVIK_SAMPLE_CLEAR);
  const Names names = listFolder(folder_.path());
  // The hidden name, ".report.<random>.partial", sorts first.
  const std::string hidden = names.empty() || names[0][0] != '.' ? std::string() : names[0];
  switch (GetParam().left) {
    case Left::ClearFile:
      EXPECT_EQ(status_, kExitSuccess);
      EXPECT_EQ(lines, start + "Decryption to " + clearName_ +
                           " complete\nValidate processing completed successfully\n");
      EXPECT_EQ(names, (Names{"report", "report.rcc"}));
      EXPECT_TRUE(readFileBytes(clearName_) == clear);
      return;
    case Left::Nothing:
    case Left::EmptyHiddenFile:
      EXPECT_EQ(status_, kExitFailure);
      EXPECT_EQ(lines, start + "Error writing output file " + clearName_ + failed);
      break;
    case Left::WholeHiddenFile:
      EXPECT_EQ(status_, kExitFailure);
      EXPECT_EQ(lines, start + "Temporary file " + (folder_ / hidden).string() +
                           " with clear content could not be removed" + failed);
      break;
  }
  if (GetParam().left == Left::Nothing) {
    EXPECT_EQ(names, Names{"report.rcc"});
    return;
  }
  ASSERT_EQ(names.size(), 2U);
  ASSERT_EQ(hidden.rfind(".report.", 0), 0U);
  EXPECT_TRUE(readFileBytes(folder_ / hidden) ==
              (GetParam().left == Left::WholeHiddenFile ? clear : Bytes{}));
}

// Every case but the first forces the rename by path, where a scanner or an indexer that holds
// the closed file makes a call fail for a moment; a hold that lasts beyond a second costs that
// second for each call it fails.
constexpr DWORD kInUse = ERROR_SHARING_VIOLATION;
const Injection kNoRenameThroughTheHandle{Fault::Rename, kEveryTime, ERROR_NOT_SUPPORTED};

// The system's error codes, as DWORDs of this file (winerror.h spells them with a suffix 'L').
constexpr DWORD kNoError = ERROR_SUCCESS;
constexpr DWORD kDenied = ERROR_ACCESS_DENIED;
constexpr DWORD kDeviceError = ERROR_IO_DEVICE;

const FaultCase kFaultCases[] = {
    {"WriteThatWritesNothing", {{Fault::WriteNothing, 1, kNoError}}, Left::Nothing, 0},
    {"MoveInUseForAMoment",
     {kNoRenameThroughTheHandle, {Fault::Move, 3, kInUse}},
     Left::ClearFile,
     0},
    {"MoveRefusedRemovalInUseForAMoment",
     {kNoRenameThroughTheHandle,
      {Fault::Move, kEveryTime, kDenied},
      {Fault::OpenToRemove, 3, kInUse}},
     Left::Nothing,
     1},
    {"NeitherMovedNorRemoved",
     {kNoRenameThroughTheHandle,
      {Fault::Move, kEveryTime, kDeviceError},
      {Fault::OpenToRemove, kEveryTime, kDeviceError}},
     Left::EmptyHiddenFile,
     0},
    {"InUseBeyondEveryBound",
     {kNoRenameThroughTheHandle,
      {Fault::Move, kEveryTime, kInUse},
      {Fault::OpenToRemove, kEveryTime, kInUse},
      {Fault::OpenToEmpty, kEveryTime, kInUse}},
     Left::WholeHiddenFile,
     3},
};

INSTANTIATE_TEST_SUITE_P(WindowsPublish, FaultedRun, ::testing::ValuesIn(kFaultCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tarvik
