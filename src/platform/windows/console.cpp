// Windows: a console window takes characters, not bytes.
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/windows/system.h"

namespace tarvik::platform {

namespace {

bool standardOutputIsConsoleWindow() {
  static const bool console = [] {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }();
  return console;
}

// The console takes UTF-16 whatever its code page; changing that code page instead would change
// it for every program of the console window, and for the rest of the window's life.
bool writeConsoleWindowLine(std::string_view line) {
  std::wstring text;
  if (!line.empty()) {
    // Shown only, never used as a name: a byte that is not UTF-8 shows as U+FFFD.
    const int size = static_cast<int>(line.size());
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, line.data(), size, nullptr, 0);
    if (wideSize <= 0) {
      return false;
    }
    text.resize(static_cast<std::size_t>(wideSize));
    if (MultiByteToWideChar(CP_UTF8, 0, line.data(), size, text.data(), wideSize) != wideSize) {
      return false;
    }
  }
  text += L"\r\n";
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (WriteConsoleW(console, text.data() + done, toTransferSize(text.size() - done), &written,
                      nullptr) == 0 ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

// A file or a pipe takes the line as bytes, through the C runtime, which ends it with CR LF.
bool writeStandardOutputLine(std::initializer_list<std::string_view> pieces) {
  if (standardOutputIsConsoleWindow()) {
    std::string line;
    for (const std::string_view piece : pieces) {
      line += piece;
    }
    return writeConsoleWindowLine(line);
  }
  for (const std::string_view piece : pieces) {
    // An empty view may hold no buffer at all.
    if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) {
      return false;
    }
  }
  return std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
}

}  // namespace tarvik::platform
