// The Windows pending file where the system's calls on it fail as a file system or another
// program makes them fail.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/windows/faults.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using platform::Fault;
using platform::injectFault;
using platform::PendingFile;
using testing::Bytes;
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

}  // namespace
}  // namespace tarvik
