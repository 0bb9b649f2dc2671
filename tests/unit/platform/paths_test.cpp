// What stands at a path, as the platform tells it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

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
  // A name too long for the system cannot be taken.
  EXPECT_EQ(stateOf((folder / std::string(5000, 'a')).string()), platform::PathState::Absent);
#ifndef _WIN32
  // A name that cannot be looked at for another reason may be taken: the system says why.
  std::filesystem::create_symlink("loop", folder / "loop");
  std::string reason;
  EXPECT_EQ(platform::lookUpPath((folder / "loop" / "inside").string(), reason),
            platform::PathState::Unknown);
  EXPECT_EQ(reason, "Too many levels of symbolic links");
#endif
}

}  // namespace
}  // namespace tarvik
