// Linux: the command line is the bytes the kernel put where `argv` points.
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace tarvik::platform {

// A name is bytes on Linux: the program takes them as the command line gave them.
std::vector<std::string> readArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// The kernel shows the strings that `argv` points at, where it put them, as /proc/PID/cmdline:
// overwritten with NULs, their bytes show as nothing at all. Argument 0 stays, so that the
// process can still be told by its name.
void hideArguments(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    wipeBytes(argv[index], std::strlen(argv[index]));
  }
}

}  // namespace tarvik::platform
