// The validation pass and the decryption pass called as a run calls them, with the protected
// file changed between them, and whole runs whose console is lost at each of their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/validate_tool.h"
#include "console/console.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::Bytes;
using testing::listFolder;
using testing::makeCountingBytes;
using testing::makeProtectedFile;
using testing::readFileBytes;
using testing::ScratchFolder;
using testing::writeFileBytes;

using Names = std::vector<std::string>;

class Passes : public ::testing::Test {
protected:
  const ValidateTool tool_{};
  ScratchFolder folder_;
  const Bytes clear_ = makeCountingBytes(64 * 3 + 10);
  const std::string hash_ = makeProtectedFile(folder_.path(), "report.rcc", clear_, "sha1");
  const std::string input_ = (folder_ / "report.rcc").string();
  const std::string clearName_ = (folder_ / "report").string();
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
    ASSERT_TRUE(tool_.validateHash(input_, hash_));
  }
  Bytes changed = readFileBytes(input_);
  GetParam().apply(changed);
  writeFileBytes(input_, changed);

  const ConsoleCapture console;
  EXPECT_FALSE(tool_.decryptFile(input_, hash_));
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
  EXPECT_FALSE(tool_.decryptFile(input_, hash_));
  EXPECT_EQ(console.text(), "Output file " + clearName_ + " already exists\n");
  EXPECT_TRUE(readFileBytes(clearName_) == (Bytes{'n', 'e', 'w'}));
}

TEST_F(Passes, DecryptionAloneWritesTheVerifiedClearFile) {
  const ConsoleCapture console;
  EXPECT_TRUE(tool_.decryptFile(input_, hash_));
  EXPECT_EQ(console.text(),
            "Decrypting file " + input_ + "\nDecryption to " + clearName_ + " complete\n");
  EXPECT_TRUE(readFileBytes(clearName_) == clear_);
}

TEST_F(Passes, DecryptionRefusesANameWithoutTheSuffix) {
  // The clear-file name of such a name would be the protected file itself.
  const ConsoleCapture console;
  EXPECT_FALSE(tool_.decryptFile(clearName_, hash_));
  EXPECT_EQ(console.text(), "Input File must be of type .rcc\n");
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
    const char* arguments[] = {"TarvikValidate", input_.c_str(), hash_.c_str()};
    status = runTarvikValidate(3, arguments);
    printed = console.text();
  }
  EXPECT_EQ(status, kExitFailure);
  EXPECT_EQ(static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n')), lost);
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
  const char* arguments[] = {"TarvikValidate", input_.c_str(), hash_.c_str()};
  EXPECT_EQ(runTarvikValidate(3, arguments), kExitSuccess);
  EXPECT_EQ(std::count(console.text().begin(), console.text().end(), '\n'), 7);
}

}  // namespace
}  // namespace tarvik
