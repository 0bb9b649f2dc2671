// What stands at a path, as the platform tells it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::ScratchFolder;
using testing::writeFileBytes;

TEST(Platform, LookUpPathSeesEveryKindOfEntry) {
  const ScratchFolder folder;
  writeFileBytes(folder / "file", {});
  writeFileBytes(folder / "unreadable", {});
  std::filesystem::permissions(folder / "unreadable", std::filesystem::perms::none);
  std::filesystem::create_directory(folder / "folder");
  std::error_code noLinks;
  std::filesystem::create_symlink(folder / "nowhere", folder / "dangling", noLinks);
  const auto stateOf = [](const std::string& path) {
    std::string reason;
    const platform::PathState state = platform::lookUpPath(path, reason);
    EXPECT_EQ(reason.empty(), state != platform::PathState::Unknown) << path << ": " << reason;
    return state;
  };
  for (const char* name : {"file", "unreadable", "folder", "dangling"}) {
    if (std::string(name) != "dangling" || !noLinks) {
      EXPECT_EQ(stateOf((folder / name).string()), platform::PathState::Taken) << name;
    }
  }
  EXPECT_EQ(stateOf((folder / "missing").string()), platform::PathState::Absent);
  EXPECT_EQ(stateOf((folder / "file" / "inside").string()), platform::PathState::Absent);
  EXPECT_EQ(stateOf(""), platform::PathState::Absent);
  // A name too long for the system cannot be taken (Windows may say it cannot be made either).
  const platform::PathState tooLong = stateOf((folder / std::string(5000, 'a')).string());
#ifdef _WIN32
  EXPECT_NE(tooLong, platform::PathState::Taken);
  EXPECT_NE(tooLong, platform::PathState::Unknown);
#else
  EXPECT_EQ(tooLong, platform::PathState::Absent);
#endif
#ifndef _WIN32
  // A name that cannot be looked at for another reason may be taken: the system says why.
  std::filesystem::create_symlink("loop", folder / "loop");
  std::string reason;
  EXPECT_EQ(platform::lookUpPath((folder / "loop" / "inside").string(), reason),
            platform::PathState::Unknown);
  EXPECT_EQ(reason, "Too many levels of symbolic links");
#endif
}

#ifdef _WIN32
// Every form Windows takes for the path of a file reaches the same file, for looking, reading
// and publishing alike.
TEST(Platform, EveryFormOfAPathReachesTheFile) {
  const ScratchFolder folder;
  std::filesystem::create_directory(folder / "sub");
  const std::string full = folder.path().u8string();  // "C:\..." as Windows makes it
  std::string forward = full;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  const std::string forms[] = {
      full + "\\",   "\\\\?\\" + full + "\\", "\\\\.\\" + full + "\\", "//?/" + forward + "/",
      forward + "/", full + "\\sub\\..\\",
  };
  for (const std::string& form : forms) {
    const std::string clear = form + "clear";
    std::string reason;
    EXPECT_EQ(platform::lookUpPath(clear, reason), platform::PathState::Absent) << form;
    auto file = platform::PendingFile::create(clear);
    ASSERT_NE(file, nullptr) << form;
    ASSERT_TRUE(file->write(reinterpret_cast<const unsigned char*>("x"), 1));
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(file->publish(), platform::PendingFile::PublishResult::Published) << form;
    file.reset();
    EXPECT_EQ(platform::lookUpPath(clear, reason), platform::PathState::Taken) << form;
    EXPECT_NE(platform::InputFile::open(clear), nullptr) << form;
    EXPECT_EQ(testing::listFolder(folder.path()), (std::vector<std::string>{"clear", "sub"}));
    std::filesystem::remove(folder / "clear");
  }
}

// Names no file can be written under are told apart from names that are free, with the reason.
TEST(Platform, NamesWindowsCannotCreateAreToldWithTheReason) {
  const ScratchFolder folder;
  const std::string full = folder.path().u8string();
  for (const std::string& name :
       {full + "\\report:x", "\\\\?\\" + full + "\\report:x", full + "\\NUL", full + "\\a*b"}) {
    std::string reason;
    EXPECT_EQ(platform::lookUpPath(name, reason), platform::PathState::Uncreatable) << name;
    EXPECT_FALSE(reason.empty()) << name;
  }
}
#endif

}  // namespace
}  // namespace tarvik
