#pragma once
// Linux: paths as the other files of this half take them apart.

#include <string>

namespace tarvik::platform {

/// The folder of `path`: "." for a bare name, "/" for a name in the root.
[[nodiscard]] std::string folderOf(const std::string& path);

/// The last part of `path`, after its last '/'; empty when it ends in one.
[[nodiscard]] std::string baseNameOf(const std::string& path);

}  // namespace tarvik::platform
