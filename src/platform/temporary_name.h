#pragma once
// The hidden temporary name of a pending file, and how a file is made under a fresh one: the same
// on every system. Random bytes come from each half of the platform layer.

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace tarvik::platform {

/// The longest part of the final name that a temporary name keeps, so that the additions fit
/// within every file system's limit of 255 bytes a name.
constexpr std::size_t kMaxFinalNameInTemporaryName = 200;

/// Random bytes in a temporary name.
constexpr std::size_t kTemporaryRandomBytes = 8;

/// The hidden name of a temporary file beside `finalName` (a name without folders):
/// ".NAME.<the random bytes in hexadecimal>.partial", NAME cut to its first 200 bytes, or fewer
/// where the 200th would cut a UTF-8 character in two (a Windows name must be UTF-8). The random
/// part, from the system, keeps a file left behind by a killed run out of the way of every later
/// run.
[[nodiscard]] std::string makeTemporaryName(
    const std::string& finalName, const std::array<unsigned char, kTemporaryRandomBytes>& random);

/// Random bytes from the system, without waiting for them; false when it has none to give.
[[nodiscard]] bool fillRandom(std::array<unsigned char, kTemporaryRandomBytes>& bytes);

/// A hidden temporary name beside `finalName` with fresh random bytes; nothing when the system
/// has none to give.
[[nodiscard]] std::optional<std::string> freshTemporaryName(const std::string& finalName);

/// How one attempt to create a file under a name ended.
enum class CreateAttempt { Created, NameTaken, Failed };

/// Hands `tryCreate` one fresh temporary name for `finalName` after another until it has created
/// its file (true) or failed for another reason than a taken name (false). A name can be taken
/// only by chance or by a file a killed run left behind, so a few names suffice.
[[nodiscard]] bool createUnderFreshName(
    const std::string& finalName,
    const std::function<CreateAttempt(const std::string& name)>& tryCreate);

}  // namespace tarvik::platform
