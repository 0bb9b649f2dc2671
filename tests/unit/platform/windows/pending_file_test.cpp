// The Windows pending file where the system's calls on it fail as a file system or another
// program makes them fail.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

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
using testing::listFolder;
using testing::makeCountingBytes;
using testing::ScratchFolder;

class WindowsPendingFile : public ::testing::Test {
protected:
  ~WindowsPendingFile() override { platform::clearFaults(); }

  ScratchFolder folder_;
  std::string target_ = (folder_ / "clear").string();
  Bytes content_ = makeCountingBytes(100'000);
};

TEST_F(WindowsPendingFile, WriteThatWritesNothingFails) {
  const auto file = PendingFile::create(target_);
  ASSERT_NE(file, nullptr);
  injectFault(Fault::WriteNothing, 1, ERROR_SUCCESS);
  EXPECT_FALSE(file->write(content_.data(), content_.size()));
}

// Where the file can be removed neither through its handle nor by its name, it stays, emptied
// through its handle before it was let go.
TEST_F(WindowsPendingFile, FileThatCannotBeRemovedStaysEmpty) {
  {
    const auto file = PendingFile::create(target_);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write(content_.data(), content_.size()));
    ASSERT_TRUE(file->commit());
    injectFault(Fault::Mark, kEveryTime, ERROR_INVALID_FUNCTION);
    injectFault(Fault::OpenToRemove, kEveryTime, ERROR_INVALID_FUNCTION);
    injectFault(Fault::OpenToEmpty, kEveryTime, ERROR_INVALID_FUNCTION);
  }
  const std::vector<std::string> names = listFolder(folder_.path());
  ASSERT_EQ(names.size(), 1U);
  EXPECT_EQ(names[0].substr(names[0].size() - 8), ".partial");
  EXPECT_EQ(std::filesystem::file_size(folder_ / names[0]), 0U);
}

}  // namespace
}  // namespace tarvik
