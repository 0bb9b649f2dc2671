#pragma once
// Runs the built program as a user would and splits what it printed into lines.
//
// The command that starts the program is a setting: the environment variable TARVIK_PROGRAM when
// it is set (for example an emulator followed by another build of the program), otherwise the
// program built beside these tests. It is placed in a shell command line as it is. When the
// program is a Windows build, TARVIK_PROGRAM_SYSTEM=windows says so: its lines then end in CR LF,
// as a Windows console program's do.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tarvik::e2e {

using Lines = std::vector<std::string>;

struct RunResult {
  Lines banner;  ///< the banner line and the separator line
  Lines lines;   ///< every line after them
  std::string errorOutput;
  int status = -1;
};

/// The ways a clear file can get its name on Linux. The file systems here always allow the
/// first; the others are forced by a preloaded shim that refuses what old kernels and some FUSE
/// file systems refuse.
enum class PublishPath { Unnamed, NamedRename, NamedLink };

struct RunOptions {
  std::filesystem::path folder = ".";  ///< the working folder of the run
  /// Shell text put before the program command: commands ended by ';' or '&', or words that
  /// start the program (strace, timeout).
  std::string prefix;
  PublishPath path = PublishPath::Unnamed;
  bool allowErrorOutput = false;  ///< unless set, anything on standard error fails the test
  /// The program and the publication shim to start, when not the built ones (copies that another
  /// user can reach, say).
  std::filesystem::path program{};
  std::filesystem::path shim{};
};

/// The program command as configured.
std::string programCommand();

/// True when the program under test is a Windows build.
bool programIsWindows();

/// True when the program under test is the one built beside these tests, run directly.
bool programRunsNatively();

/// Why `path` cannot be tested with the program under test, or empty when it can.
std::string whyPathCannotBeTested(PublishPath path);

/// Shell words that make the program take `path`, put right before the program command; `shim`
/// is the publication shim, the built one when empty.
std::string publishPathEnvironment(PublishPath path, const std::filesystem::path& shim = {});

/// The name of `path` for test names.
std::string nameOf(PublishPath path);
void PrintTo(PublishPath path, std::ostream* out);

/// Runs the program with `arguments` and returns its output and exit status. Standard input is
/// empty; standard error is captured and, unless allowed, must stay empty.
RunResult runProgram(const std::vector<std::string>& arguments, const RunOptions& options = {});

/// True when the banner is the program name, two spaces and a local time, then 32 '='.
bool isBanner(const Lines& banner);

/// The 17 lines of the usage text.
const Lines& usageLines();

}  // namespace tarvik::e2e
