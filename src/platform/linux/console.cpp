// Linux: standard output takes bytes, whatever it is.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/platform.h"

namespace tarvik::platform {
namespace {

// Room for a whole line, so that each goes in one write and none needs memory.
char lineBuffer[8192];

// Waits until standard output, set not to block by whoever shares it, takes more.
bool waitUntilWritable() {
  struct pollfd output {};
  output.fd = STDOUT_FILENO;
  output.events = POLLOUT;
  int ready = 0;
  do {
    ready = ::poll(&output, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (output.revents & POLLOUT) != 0;
}

bool writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilWritable()) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool writeStandardOutputLine(std::initializer_list<std::string_view> pieces) {
  std::size_t used = 0;
  const auto append = [&used](std::string_view text) {
    while (!text.empty()) {
      if (used == sizeof lineBuffer) {
        if (!writeAll(lineBuffer, used)) {
          return false;
        }
        used = 0;
      }
      const std::size_t part = std::min(text.size(), sizeof lineBuffer - used);
      std::memcpy(lineBuffer + used, text.data(), part);
      used += part;
      text.remove_prefix(part);
    }
    return true;
  };
  for (const std::string_view piece : pieces) {
    if (!append(piece)) {
      return false;
    }
  }
  return append("\n") && writeAll(lineBuffer, used);
}

}  // namespace tarvik::platform
