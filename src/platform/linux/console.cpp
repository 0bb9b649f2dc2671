// Linux: standard output takes bytes, whatever it is.
#include <string_view>

#include "platform/platform.h"

namespace tarvik::platform {

// A terminal takes the bytes as they are.
bool standardOutputIsConsoleWindow() { return false; }

bool writeConsoleWindowLine(std::string_view /*line*/) { return false; }

}  // namespace tarvik::platform
