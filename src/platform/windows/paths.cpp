#include "platform/windows/paths.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/extended_path.h"
#include "platform/platform.h"
#include "platform/unicode_text.h"

namespace tarvik::platform {
namespace {

bool hasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool isSlash(char c) { return c == '/' || c == '\\'; }

// A path in a device form that names a file on a drive or a share, written with either kind of
// slash ("\\.\C:\…", "//?/C:/…", "\\.\UNC\server\share\…"), as the plain path that Windows
// makes of it; the literal extended-length form ("\\?\…" with backslashes), which Windows takes
// as it is written, and the names of devices ("\\.\NUL") are left as they are.
std::string withoutFilePrefix(const std::string& path) {
  const bool devicePrefix = path.size() >= 4 && isSlash(path[0]) && isSlash(path[1]) &&
                            (path[2] == '?' || path[2] == '.') && isSlash(path[3]);
  if (!devicePrefix || path.compare(0, 4, "\\\\?\\") == 0) {
    return path;
  }
  const std::string_view rest = std::string_view(path).substr(4);
  if (hasDrivePrefix(rest) && rest.size() > 2 && isSlash(rest[2])) {
    return std::string(rest);
  }
  const bool onShare = rest.size() > 4 && (rest[0] == 'U' || rest[0] == 'u') &&
                       (rest[1] == 'N' || rest[1] == 'n') && (rest[2] == 'C' || rest[2] == 'c') &&
                       isSlash(rest[3]);
  return onShare ? "\\\\" + std::string(rest.substr(4)) : path;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool isLiteralPath(std::u16string_view path) { return startsWith(path, u"\\\\?\\"); }

// A full path that Windows made of a device's name, such as "NUL" or "COM1" in any folder.
bool isDevicePath(std::wstring_view path) { return path.substr(0, 4) == L"\\\\.\\"; }

// The system's words for `error`, in the user's language, without the full stop and line end
// that end them.
std::string describeError(DWORD error) {
  wchar_t* words = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  if (length == 0 || words == nullptr) {
    return "system error " + std::to_string(error);
  }
  std::u16string text(words, words + length);
  static_cast<void>(LocalFree(words));
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.' ||
                           text.back() == u' ')) {
    text.pop_back();
  }
  return utf16ToUtf8(text);
}

}  // namespace

std::size_t nameStart(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  if (separator != std::string::npos) {
    return separator + 1;
  }
  return hasDrivePrefix(path) ? 2 : 0;
}

bool namesAStream(const std::string& path) {
  return path.find(':', nameStart(path)) != std::string::npos;
}

std::optional<std::wstring> toSystemPath(const std::string& path) {
  const auto utf16 = utf8ToUtf16(withoutFilePrefix(path));
  if (!utf16 || utf16->empty() || utf16->find(u'\0') != std::u16string::npos) {
    return std::nullopt;
  }
  if (isLiteralPath(*utf16)) {
    return std::wstring(utf16->begin(), utf16->end());  // Windows takes it as it is written
  }
  const std::wstring name(utf16->begin(), utf16->end());  // the same units
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring fullPath(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, fullPath.data(), nullptr);
  if (length == 0 || length >= needed) {
    return std::nullopt;
  }
  fullPath.resize(length);
  const std::u16string extended =
      toExtendedLengthPath(std::u16string(fullPath.begin(), fullPath.end()));
  return std::wstring(extended.begin(), extended.end());
}

PathState lookUpPath(const std::string& path, std::string& reason) {
  if (namesAStream(path)) {
    reason = "a colon in a file name names a stream inside another file";
    return PathState::Uncreatable;
  }
  // A name that cannot become a system path can be neither taken nor written.
  const auto systemPath = toSystemPath(path);
  if (!systemPath) {
    return PathState::Absent;
  }
  if (isDevicePath(*systemPath)) {
    reason = "Windows keeps this name for a device";
    return PathState::Uncreatable;
  }
  // The attributes of a link are its own, so a dangling link counts as well.
  if (GetFileAttributesW(systemPath->c_str()) != INVALID_FILE_ATTRIBUTES) {
    return PathState::Taken;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    return PathState::Absent;
  }
  reason = describeError(error);
  if (error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
      error == ERROR_FILENAME_EXCED_RANGE) {
    return PathState::Uncreatable;
  }
  return PathState::Unknown;
}

}  // namespace tarvik::platform
