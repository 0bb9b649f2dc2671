#pragma once
// The command line: what each half of the platform layer does its own way for `CommandLine`.

#include <cstddef>
#include <string>
#include <vector>

namespace tarvik::platform {

/// Every argument of the process's command line, argument 0 included, as `CommandLine` takes
/// them. Every other copy it makes on the way is wiped.
[[nodiscard]] std::vector<std::string> readArguments(int argc, const char* const* argv);

/// Overwrites the process's own command line after argument 0 in place, wherever the system
/// keeps it (see `CommandLine`); `argv` included.
void hideArguments(int argc, char** argv);

/// Sets `size` bytes at `data` to zero, in a way that no compiler leaves out; without allocating
/// and without waiting, so a signal handler may call it.
void wipeBytes(void* data, std::size_t size);

}  // namespace tarvik::platform
