/*
 * Byte, file, folder and shell helpers for the tests. makeProtectedFile ties them together: it
 * writes the clear bytes into its own scratch folder, quotes each path for the shell, runs the
 * producer script through runCommand and returns the hash text with its line ending stripped.
 */
#include "support/test_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#else
#include <sys/wait.h>
#endif

namespace tarvik::testing {

Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  // Reads pairs of digits from the start; an odd last digit is dropped. Example: "0aff" gives
  // {0x0a, 0xff}. A pair starting with a non-hex character makes std::stoi throw.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string toHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : bytes) {
    // High nibble first: 0xa5 gives "a5".
    hex += kDigits[byte >> 4U];
    hex += kDigits[byte & 0xFU];
  }
  return hex;
}

Bytes makeCountingBytes(std::size_t size, unsigned start) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Wraps at 256: size 4, start 254 gives 254, 255, 0, 1.
    bytes[i] = static_cast<unsigned char>((start + i) & 0xFFU);
  }
  return bytes;
}

std::vector<std::string> splitAtCommas(const std::string& list) {
  std::vector<std::string> names;
  std::istringstream stream(list);
  for (std::string name; std::getline(stream, name, ',');) {
    names.push_back(name);
  }
  return names;
}

Bytes readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  // Binary mode, so every byte comes back unchanged.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream state covers both the open and the write, so one check catches either failing.
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

ScratchFolder::ScratchFolder() {
  // One generator for the whole process, seeded once, so successive folders draw different names.
  static std::mt19937_64 generator(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() /
                           ("tarvik-test-" + std::to_string(generator() % 1'000'000'000'000U));
    // create_directory returns false when the name already exists, so a clash moves on to another
    // name; after 100 clashes the constructor throws.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Tests take permissions away; give them back so that everything can go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // Errors go into `ignored`, so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

std::string runCommand(const std::string& command, int& status) {
  FILE* pipe = ::popen(command.c_str(), "r");  // NOLINT(cert-env33-c): the tests drive a shell
  if (pipe == nullptr) {
    throw std::runtime_error("cannot run " + command);
  }
  std::string output;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  // Reads until the command closes its output, so pclose below waits only for its exit.
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    output.append(buffer.data(), got);
  }
  const int raw = ::pclose(pipe);
#ifdef _WIN32
  status = raw;
#else
  // A command killed by signal 9 gives status 137.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
  return output;
}

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    // Each single quote closes the quoting, adds an escaped quote and reopens: it's becomes
    // 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::string makeProtectedFile(const std::filesystem::path& folder, const std::string& name,
                              const Bytes& clear, const std::string& algorithm) {
  const ScratchFolder input;
  const auto clearPath = input / "clear";
  writeFileBytes(clearPath, clear);
  int status = 0;
  // The algorithm goes to the shell unquoted, so it must be a plain word such as "sha1".
  std::string hash = runCommand(shellQuote(TARVIK_PRODUCER) + " " + shellQuote(clearPath.string()) +
                                    " " + algorithm + " " + shellQuote((folder / name).string()),
                                status);
  if (status != 0) {
    throw std::runtime_error("the producer script failed for " + name);
  }
  // Strips every trailing newline or carriage return, so "ab12\r\n" gives "ab12".
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) {
    hash.pop_back();
  }
  return hash;
}

}  // namespace tarvik::testing
