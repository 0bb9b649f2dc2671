#include <cstdio>
#include <ctime>

#include "app/validate_tool.h"
#include "platform/platform.h"

namespace tarvik {
namespace {

// Shown when the clock cannot be converted to local time, so the banner keeps its width.
constexpr const char* kUnknownTimestamp = "0000-00-00 00:00:00";

}  // namespace

std::string ValidateTool::currentTimestamp() const {
  std::tm local{};
  if (!platform::toLocalTime(std::time(nullptr), local)) {
    return kUnknownTimestamp;
  }
  char text[64];
  if (std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec) < 0) {
    return kUnknownTimestamp;
  }
  return std::string(text).substr(0, 19);
}

}  // namespace tarvik
