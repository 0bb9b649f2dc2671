#pragma once
// Windows: names as the system takes them, UTF-16 full paths in the extended-length form.

#include <cstddef>
#include <optional>
#include <string>

namespace tarvik::platform {

/// Where the last part of `path` starts: after its last separator or its drive ("C:name").
[[nodiscard]] std::size_t nameStart(const std::string& path);

/// True when `path` names a stream inside a file: writing one would create that file as well.
[[nodiscard]] bool namesAStream(const std::string& path);

/// The form in which `path` goes to the system: UTF-16, made a full path as Windows itself makes
/// one (separators, "." and "..", a drive's current folder, trailing dots and spaces), then in
/// the extended-length form. Nothing when `path` is empty, holds a NUL (which would end the name
/// early) or is not UTF-8: such a name must reach no file at all.
[[nodiscard]] std::optional<std::wstring> toSystemPath(const std::string& path);

}  // namespace tarvik::platform
