/*
 * Splits a path into its folder and last name, and tells whether anything stands at a path.
 */
#include "platform/linux/paths.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace tarvik::platform {

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  // "/a" gives "/", and "a/b" gives "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

PathState lookUpPath(const std::string& path, std::string& reason) {
  struct stat status {};
  // lstat does not follow a final link, so a dangling link counts as taken.
  if (::lstat(path.c_str(), &status) == 0) {
    return PathState::Taken;
  }
  const int error = errno;
  // A missing entry, a non-folder on the way or an overlong name means nothing stands there. Any
  // other error leaves it undecided.
  if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) {
    return PathState::Absent;
  }
  // The program never sets a locale, so the words are the C library's English ones.
  std::array<char, 256> words{};
  reason = ::strerror_r(error, words.data(), words.size());
  return PathState::Unknown;
}

}  // namespace tarvik::platform
