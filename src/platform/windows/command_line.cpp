// Windows: the command line is the UTF-16 text that Windows keeps for the process; `argv` holds
// only what the system's code page can show.
#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/unicode_text.h"

namespace tarvik::platform {

std::vector<std::string> readArguments(int /*argc*/, const char* const* /*argv*/) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) {
    // Its only failure is memory that runs out, taken as any allocation's. argv is no fallback:
    // it may name other files.
    const std::new_handler outOfMemory = std::get_new_handler();
    if (outOfMemory != nullptr) {
      outOfMemory();
    }
    throw std::bad_alloc();
  }
  std::vector<std::string> converted;
  converted.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    wchar_t* argument = arguments[index];
    const std::size_t length = std::wcslen(argument);
    std::u16string units(argument, argument + length);
    converted.push_back(utf16ToUtf8(units));
    wipeBytes(units.data(), units.size() * sizeof(char16_t));
    wipeBytes(argument, length * sizeof(wchar_t));
  }
  static_cast<void>(LocalFree(arguments));
  return converted;
}

namespace {

// Overwrites `line`, a command line as Windows keeps it, after argument 0, which ends as
// Windows reads it: a quoted name at the next quote, any other at the first space or tab.
template <typename Char>
void hideAfterProgramName(Char* line) {
  if (line == nullptr) {
    return;
  }
  std::size_t end = 0;
  if (line[0] == Char('"')) {
    do {
      ++end;
    } while (line[end] != Char('\0') && line[end] != Char('"'));
    if (line[end] == Char('"')) {
      ++end;
    }
  } else {
    while (line[end] != Char('\0') && line[end] != Char(' ') && line[end] != Char('\t')) {
      ++end;
    }
  }
  std::size_t length = end;
  while (line[length] != Char('\0')) {
    ++length;
  }
  wipeBytes(line + end, (length - end) * sizeof(Char));
}

}  // namespace

// Other processes read the command line from the process's parameters, the very buffer that
// GetCommandLineW returns; GetCommandLineA returns a copy of it, and the C runtime made `argv`.
// Copies that the C runtime keeps for itself (_acmdln) are out of reach.
void hideArguments(int argc, char** argv) {
  hideAfterProgramName(GetCommandLineW());
  hideAfterProgramName(GetCommandLineA());
  for (int index = 1; index < argc; ++index) {
    wipeBytes(argv[index], std::strlen(argv[index]));
  }
}

}  // namespace tarvik::platform
