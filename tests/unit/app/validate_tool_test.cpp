// The validation pass and the decryption pass called as a run calls them, with the protected
// file changed between them, and whole runs whose console is lost at each of their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/validate_tool.h"
#include "console/console.h"
#include "des/internals.h"
#include "support/content_hash.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::Bytes;
using testing::contentHashOf;
using testing::listFolder;
using testing::makeCountingBytes;
using testing::makeProtectedFile;
using testing::readFileBytes;
using testing::ScratchFolder;
using testing::writeFileBytes;

using Names = std::vector<std::string>;

std::size_t countLines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class Passes : public ::testing::Test {
protected:
  const ValidateTool tool_{};
  ScratchFolder folder_;
  const Bytes clear_ = makeCountingBytes(64 * 3 + 10);
  const std::string hashText_ = makeProtectedFile(folder_.path(), "report.rcc", clear_, "sha1");
  const ContentHash hash_ = contentHashOf(hashText_);
  const std::string input_ = (folder_ / "report.rcc").string();
  const std::string clearName_ = (folder_ / "report").string();
  const des::Engine engine_ = des::chooseEngine();

  int runWhole() const {
    const char* arguments[] = {"TarvikValidate", input_.c_str(), hashText_.c_str()};
    return runTarvikValidate(3, arguments, std::nullopt);
  }
};

struct Change {
  const char* name;
  void (*apply)(Bytes& protectedFile);
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class ChangedBetweenPasses : public Passes, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedBetweenPasses, IsCaughtByTheDecryptionPassAndNeverPublished) {
  {
    const ConsoleCapture validation;
    ASSERT_TRUE(tool_.validateHash(input_, hash_, engine_));
  }
  Bytes changed = readFileBytes(input_);
  GetParam().apply(changed);
  writeFileBytes(input_, changed);

  const ConsoleCapture console;
  EXPECT_FALSE(tool_.decryptFile(input_, hash_, engine_));
  EXPECT_EQ(console.text(), "Decrypting file " + input_ + "\nError: Hash mismatch\n");
  EXPECT_EQ(listFolder(folder_.path()), Names{"report.rcc"});
}

INSTANTIATE_TEST_SUITE_P(
    Passes, ChangedBetweenPasses,
    ::testing::Values(Change{"OneBitOfTheTail", [](Bytes& file) { file.back() ^= 0x01U; }},
                      Change{"TruncatedToOneChunk", [](Bytes& file) { file.resize(8 + 64); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Passes, ClearFileThatAppearedBeforeDecryptionIsNeverReplaced) {
  writeFileBytes(clearName_, {'n', 'e', 'w'});
  const ConsoleCapture console;
  EXPECT_FALSE(tool_.decryptFile(input_, hash_, engine_));
  EXPECT_EQ(console.text(), "Output file " + clearName_ + " already exists\n");
  EXPECT_TRUE(readFileBytes(clearName_) == (Bytes{'n', 'e', 'w'}));
}

TEST_F(Passes, DecryptionAloneWritesTheVerifiedClearFile) {
  const ConsoleCapture console;
  EXPECT_TRUE(tool_.decryptFile(input_, hash_, engine_));
  EXPECT_EQ(console.text(),
            "Decrypting file " + input_ + "\nDecryption to " + clearName_ + " complete\n");
  EXPECT_TRUE(readFileBytes(clearName_) == clear_);
}

TEST_F(Passes, DecryptionRefusesANameWithoutTheSuffix) {
  // The clear-file name of such a name would be the protected file itself.
  const ConsoleCapture console;
  EXPECT_FALSE(tool_.decryptFile(clearName_, hash_, engine_));
  EXPECT_EQ(console.text(), "Input File must be of type .rcc\n");
}

// Both passes on every engine this build and processor can run, whichever the run would choose.
TEST_F(Passes, EveryRunnableEngineValidatesAndDecrypts) {
  for (const des::Engine engine : des::runnableEngines()) {
    const ConsoleCapture console;
    EXPECT_TRUE(tool_.validateHash(input_, hash_, engine)) << engine.name();
    EXPECT_TRUE(tool_.decryptFile(input_, hash_, engine)) << engine.name();
    EXPECT_TRUE(readFileBytes(clearName_) == clear_) << engine.name();
    std::filesystem::remove(clearName_);
  }
}

// A successful run prints seven lines: the banner, the separator, two of validation, two of
// decryption and the summary. Losing any of them fails the run; only a line lost after the clear
// file has its name (the last two) leaves the verified file behind.
class LostLine : public Passes, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LostLine, EndsTheRunAtOnce) {
  const std::size_t lost = GetParam();
  int status = 0;
  std::string printed;
  {
    const ConsoleCapture console(lost);
    status = runWhole();
    printed = console.text();
  }
  EXPECT_EQ(status, kExitFailure);
  EXPECT_EQ(countLines(printed), lost);
  constexpr std::size_t kFirstLineAfterPublishing = 5;
  if (lost < kFirstLineAfterPublishing) {
    EXPECT_EQ(listFolder(folder_.path()), Names{"report.rcc"});
  } else {
    EXPECT_EQ(listFolder(folder_.path()), (Names{"report", "report.rcc"}));
    EXPECT_TRUE(readFileBytes(clearName_) == clear_);
  }
}

INSTANTIATE_TEST_SUITE_P(Passes, LostLine, ::testing::Range<std::size_t>(0, 7));

TEST_F(Passes, RunWithNoLostLineSucceeds) {
  const ConsoleCapture console;
  EXPECT_EQ(runWhole(), kExitSuccess);
  EXPECT_EQ(countLines(console.text()), 7U);
}

// The usage run prints the banner, the separator and 17 lines of usage text. A line lost
// anywhere in it turns the usage status into a failure's.
TEST(UsageRun, LostLineAnywhereEndsInFailure) {
  constexpr std::size_t kLines = 2 + 17;
  const char* arguments[] = {"TarvikValidate"};
  for (std::size_t lost = 0; lost <= kLines; ++lost) {
    const ConsoleCapture console(lost);
    const int status = runTarvikValidate(1, arguments, std::nullopt);
    EXPECT_EQ(status, lost == kLines ? kExitUsage : kExitFailure) << "line " << lost << " lost";
    EXPECT_EQ(countLines(console.text()), lost);
  }
}

}  // namespace
}  // namespace tarvik
