/*
 * Builds a shell command that starts the program under test in a chosen folder, with an optional
 * prefix and the publication shim preloaded, feeds it empty input and sends its standard error to
 * a scratch file. Its standard output is then split into lines: the first two are kept apart as
 * the banner, which isBanner checks, and the rest are returned as the program's lines. The program
 * command and its system are read from the environment on each call.
 */
#include "harness.h"

#include <cstdlib>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tarvik::e2e {

std::string programCommand() {
  const char* configured = std::getenv("TARVIK_PROGRAM");
  // An empty TARVIK_PROGRAM counts as unset, as in programRunsNatively, so both agree on which
  // program runs.
  return configured != nullptr && *configured != '\0' ? configured
                                                      : testing::shellQuote(TARVIK_BUILT_PROGRAM);
}

bool programIsWindows() {
  const char* system = std::getenv("TARVIK_PROGRAM_SYSTEM");
  return system != nullptr && std::string(system) == "windows";
}

bool programRunsNatively() {
  const char* configured = std::getenv("TARVIK_PROGRAM");
  return configured == nullptr || *configured == '\0';
}

std::string whyPathCannotBeTested(PublishPath path) {
  // Every path but Unnamed is forced through LD_PRELOAD of the shim, which works on the natively
  // built program only.
  if (path != PublishPath::Unnamed && !programRunsNatively()) {
    return "the shim that forces this way of publishing works on the program built here only";
  }
  return {};
}

std::string publishPathEnvironment(PublishPath path, const std::filesystem::path& shim) {
  // Unnamed gives nullptr, so no words are added and the program publishes in its own way;
  // NamedLink refuses both unnamed files and rename without replacing.
  const char* refused = path == PublishPath::NamedRename ? "no-unnamed"
                        : path == PublishPath::NamedLink ? "no-unnamed,no-noreplace"
                                                         : nullptr;
  if (refused == nullptr) {
    return {};
  }
  // Appending verify_asan_link_order=0 to any ASAN_OPTIONS already set keeps AddressSanitizer from
  // refusing to start when the shim is loaded ahead of its runtime.
  return "env LD_PRELOAD=" +
         testing::shellQuote(shim.empty() ? TARVIK_PUBLISH_SHIM : shim.string()) +
         " TARVIK_TEST_SHIM=" + refused +
         " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"";
}

std::string nameOf(PublishPath path) {
  switch (path) {
    case PublishPath::Unnamed:
      return "Unnamed";
    case PublishPath::NamedRename:
      return "NamedRename";
    case PublishPath::NamedLink:
      return "NamedLink";
  }
  // Reached only for a value outside the three enumerators.
  return "Unknown";
}

void PrintTo(PublishPath path, std::ostream* out) { *out << nameOf(path); }

namespace {

// Takes the line end the program's system uses off `line`; a line that lacks it keeps a mark,
// so that it cannot compare equal to the line expected.
std::string stripLineEnd(std::string line) {
  const bool endsInCarriageReturn = !line.empty() && line.back() == '\r';
  // On other systems a trailing CR stays in the line, so it fails comparison with the expected
  // text.
  if (!programIsWindows()) {
    return line;
  }
  if (!endsInCarriageReturn) {
    // For example, "ok" without a CR becomes "ok<no CR>" and cannot equal "ok".
    return line + "<no CR>";
  }
  line.pop_back();
  return line;
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
  const testing::ScratchFolder errors;
  const std::string errorFile = (errors / "stderr").string();
  // "|| exit 125" stops the run when the folder cannot be entered, so the program never starts in
  // another folder, and 125 becomes the status.
  std::string command =
      "cd " + testing::shellQuote(options.folder.string()) + " || exit 125; " + options.prefix +
      " " + publishPathEnvironment(options.path, options.shim) + " " +
      (options.program.empty() ? programCommand() : testing::shellQuote(options.program.string()));
  for (const std::string& argument : arguments) {
    command += " " + testing::shellQuote(argument);
  }
  // Empty input keeps the program from waiting on a prompt; standard error goes to the file so it
  // is checked apart from the lines.
  command += " </dev/null 2>" + testing::shellQuote(errorFile);
  RunResult result;
  const std::string output = testing::runCommand(command, result.status);
  const testing::Bytes errorBytes = testing::readFileBytes(errorFile);
  result.errorOutput.assign(errorBytes.begin(), errorBytes.end());
  if (!options.allowErrorOutput) {
    EXPECT_EQ(result.errorOutput, "") << "standard error of: " << command;
  }
  std::istringstream stream(output);
  Lines all;
  for (std::string line; std::getline(stream, line);) {
    all.push_back(stripLineEnd(line));
  }
  // Output of one line gives a one-line banner and no lines; isBanner then fails, since it needs
  // exactly two.
  const std::size_t bannerLines = std::min<std::size_t>(2, all.size());
  result.banner.assign(all.begin(), all.begin() + static_cast<long>(bannerLines));
  result.lines.assign(all.begin() + static_cast<long>(bannerLines), all.end());
  return result;
}

bool isBanner(const Lines& banner) {
  // regex_match must match the whole line, so text after the seconds makes it fail.
  static const std::regex pattern(R"(TarvikValidate  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  return banner.size() == 2 && std::regex_match(banner[0], pattern) &&
         banner[1] == std::string(32, '=');
}

// The version is the release's, which the build reads from debian/changelog.
const Lines& usageLines() {
  static const Lines lines = {
      std::string("TarvikValidate - version ") + TARVIK_EXPECTED_VERSION,
      "",
      "Usage 1: decrypt and validate file",
      "TarvikValidate input_file_name hash",
      "Hash value is 128 characters or 40 characters",
      "",
      "Usage 2: create cryptogram for ascii systems (windows, unix)",
      "TarvikValidate -ascii StringToEncrypt",
      "TarvikValidate -a StringToEncrypt",
      "example: TarvikValidate -a password",
      "produces base64 encoded cryptogram: U/lsH4q3r8aKRsg6e7ARwA==",
      "",
      "Usage 3: create cryptogram for ebcdic systems (IBM mainframe)",
      "TarvikValidate -ebcdic StringToEncrypt",
      "TarvikValidate -e StringToEncrypt",
      "example: TarvikValidate -e password ",
      "produces base64 encoded cryptogram: ZsjSmy1AcFkpV44x8WeNRA==",
  };
  return lines;
}

}  // namespace tarvik::e2e
