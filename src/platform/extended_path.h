#pragma once
// The form of a Windows path that no limit of 260 characters applies to. Plain text work, shared
// by both halves so that it is tested wherever the tests run.

#include <string>
#include <string_view>

namespace tarvik::platform {

/// The extended-length form of a full Windows path: "\\?\C:\…" for one on a drive,
/// "\\?\UNC\server\share\…" for one on a share; Windows takes such a path up to about 32,767
/// characters, where it stops the classic form at 260. A path in that form already, a device
/// path ("\\.\…") and anything that is not a full path are returned as they are.
[[nodiscard]] std::u16string toExtendedLengthPath(std::u16string_view fullPath);

}  // namespace tarvik::platform
