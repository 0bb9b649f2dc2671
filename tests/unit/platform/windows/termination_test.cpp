// The console control events' handler, called as the system calls it, before the clear file is
// published and after: what it does to the file, and what it returns. An event itself cannot be
// sent where the process has no console (under Wine it has none).
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/termination.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using platform::handleControlEvent;
using platform::PendingFile;
using testing::Bytes;
using testing::listFolder;
using testing::makeCountingBytes;
using testing::readFileBytes;
using testing::ScratchFolder;

using Names = std::vector<std::string>;

const Bytes kContent = makeCountingBytes(100'000);

// FALSE hands the event on, in the end to the system's handler, which ends the process.
TEST(ControlEvent, BeforePublicationEmptiesThePendingFileAndEndsTheRun) {
  const ScratchFolder folder;
  auto file = PendingFile::create((folder / "clear").string());
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write(kContent.data(), kContent.size()));
  EXPECT_EQ(handleControlEvent(CTRL_C_EVENT), FALSE);
  const Names names = listFolder(folder.path());
  ASSERT_EQ(names.size(), 1U);
  EXPECT_EQ(std::filesystem::file_size(folder / names[0]), 0U);
  EXPECT_FALSE(file->write(kContent.data(), kContent.size()));
  EXPECT_EQ(std::filesystem::file_size(folder / names[0]), 0U);
  file.reset();
  EXPECT_EQ(listFolder(folder.path()), Names{});
}

TEST(ControlEvent, AfterPublicationKeepsTheClearFileAndEndsTheRun) {
  const ScratchFolder folder;
  const auto file = PendingFile::create((folder / "clear").string());
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write(kContent.data(), kContent.size()));
  ASSERT_TRUE(file->commit());
  ASSERT_EQ(file->publish(), PendingFile::PublishResult::Published);
  EXPECT_EQ(handleControlEvent(CTRL_BREAK_EVENT), FALSE);
  EXPECT_EQ(listFolder(folder.path()), Names{"clear"});
  EXPECT_TRUE(readFileBytes(folder / "clear") == kContent);
}

// The process ends as the system's handler ends it, with no destructor run: the file goes only
// because the handler marked it for removal. The folder is one that the re-run of this test in
// the child process finds too.
TEST(ControlEventDeathTest, EndsTheRunWithThePendingFileMarkedForRemoval) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "tarvik-control-event-test";
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const auto endByEvent = [&folder] {
    auto file = PendingFile::create((folder / "clear").string());
    if (file && file->write(kContent.data(), kContent.size()) &&
        handleControlEvent(CTRL_C_EVENT) == FALSE) {
      ExitProcess(STATUS_CONTROL_C_EXIT);
    }
  };
  EXPECT_EXIT(endByEvent(), ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_EQ(listFolder(folder), Names{});
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarvik
