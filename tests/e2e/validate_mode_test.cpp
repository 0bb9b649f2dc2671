// Validate mode end to end: exact lines after the banner, exit status and the files left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "harness.h"
#include "protected/protected_file.h"
#include "support/test_support.h"

namespace tarvik::e2e {
namespace {

using testing::Bytes;
using testing::listFolder;
using testing::makeCountingBytes;
using testing::makeProtectedFile;
using testing::readFileBytes;
using testing::ScratchFolder;
using testing::toHex;
using testing::writeFileBytes;

constexpr int kFailed = 2;
const std::string kSha1OfNothing = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

Lines failedWith(Lines lines) {
  lines.push_back("Validate processing failed");
  return lines;
}

Lines hashValidationFailedWith(Lines lines) {
  lines.push_back("Hash validation failed");
  return failedWith(lines);
}

std::string toUpper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

class ValidateMode : public ::testing::Test {
protected:
  RunResult run(const std::vector<std::string>& arguments) {
    RunResult result = runProgram(arguments, {folder_.path(), ""});
    EXPECT_TRUE(isBanner(result.banner));
    return result;
  }

  Lines successLines(const std::string& input, const std::string& clear) {
    return {"Validating hash", "Hash value is correct", "Decrypting file " + input,
            "Decryption to " + clear + " complete", "Validate processing completed successfully"};
  }

  ScratchFolder folder_;
};

// --- success -------------------------------------------------------------------------------------

struct SuccessCase {
  std::size_t size;
  const char* algorithm;
  bool upperCaseHash;
};

void PrintTo(const SuccessCase& c, std::ostream* out) { *out << c.size << " " << c.algorithm; }

class ValidateSuccess : public ValidateMode, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(ValidateSuccess, WritesTheClearFileBesideTheProtectedFile) {
  const SuccessCase& c = GetParam();
  const Bytes clear = makeCountingBytes(c.size, 17);
  std::string hash = makeProtectedFile(folder_.path(), "report.rcc", clear, c.algorithm);
  const Bytes protectedBytes = readFileBytes(folder_ / "report.rcc");
  if (c.upperCaseHash) {
    hash = toUpper(hash);
  }

  const RunResult result = run({"report.rcc", hash});

  EXPECT_EQ(result.lines, successLines("report.rcc", "report"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(listFolder(folder_.path()), (Lines{"report", "report.rcc"}));
  EXPECT_EQ(toHex(readFileBytes(folder_ / "report")), toHex(clear));
  EXPECT_TRUE(readFileBytes(folder_ / "report.rcc") == protectedBytes);
}

INSTANTIATE_TEST_SUITE_P(
    BodySizes, ValidateSuccess,
    ::testing::Values(SuccessCase{0, "sha1", false}, SuccessCase{1, "sha1", true},
                      SuccessCase{63, "sha512", false}, SuccessCase{64, "sha1", false},
                      SuccessCase{128, "sha512", true}, SuccessCase{129, "sha1", false},
                      SuccessCase{191, "sha512", false},
                      // Several reads of the program's buffer, with and without a tail.
                      SuccessCase{2 * kReadBufferSize + 64, "sha1", true},
                      SuccessCase{2 * kReadBufferSize + 3, "sha512", false}),
    [](const auto& testInfo) {
      return std::to_string(testInfo.param.size) + "_" + testInfo.param.algorithm +
             (testInfo.param.upperCaseHash ? "_upper" : "_lower");
    });

TEST_F(ValidateMode, BundledSamplesValidate) {
  const std::filesystem::path samples = TARVIK_SAMPLES;
  for (const char* algorithm : {"sha1", "sha512"}) {
    const ScratchFolder folder;
    std::filesystem::copy_file(samples / algorithm / "report.rcc", folder / "report.rcc");
    const Bytes hashLine = readFileBytes(samples / algorithm / "hash.txt");
    const std::string hash(hashLine.begin(), hashLine.end() - 1);  // without its newline
    const RunResult result = runProgram({"report.rcc", hash}, {folder.path(), ""});
    EXPECT_EQ(result.lines, successLines("report.rcc", "report")) << algorithm;
    EXPECT_TRUE(readFileBytes(folder / "report") == readFileBytes(samples / "report.txt"));
  }
}

TEST_F(ValidateMode, AcceptsAPathIntoAnotherFolder) {
  std::filesystem::create_directory(folder_ / "data.rcc");
  const Bytes clear = makeCountingBytes(100);
  const std::string hash = makeProtectedFile(folder_ / "data.rcc", "report.rcc", clear, "sha1");
  const RunResult result = run({"data.rcc/report.rcc", hash});
  EXPECT_EQ(result.lines, successLines("data.rcc/report.rcc", "data.rcc/report"));
  EXPECT_TRUE(readFileBytes(folder_ / "data.rcc" / "report") == clear);
}

TEST_F(ValidateMode, ShortBodyValidatesUnderEitherDigest) {
  const Bytes clear = makeCountingBytes(40);
  const std::string sha512 = makeProtectedFile(folder_.path(), "a.rcc", clear, "sha512");
  const std::string sha1 = makeProtectedFile(folder_.path(), "b.rcc", clear, "sha1");
  EXPECT_EQ(run({"a.rcc", sha1}).lines, successLines("a.rcc", "a"));
  EXPECT_EQ(run({"b.rcc", sha512}).lines, successLines("b.rcc", "b"));
}

// --- names beyond ASCII, and long paths
// -----------------------------------------------------------

// Names that many a Windows code page lacks; on Linux they are bytes like any other. Whatever
// name a run gets, it prints it, and writes its clear file under it, whole.
struct WholeNameCase {
  const char* label;
  const char* name;  // UTF-8, without ".rcc"
};

void PrintTo(const WholeNameCase& c, std::ostream* out) { *out << c.label; }

class WholeName : public ValidateMode, public ::testing::WithParamInterface<WholeNameCase> {};

TEST_P(WholeName, IsValidatedAndDecryptedUnderItsWholeName) {
  const std::string clearName = GetParam().name;
  const std::string inputName = clearName + ".rcc";
  const Bytes clear = makeCountingBytes(1000, 5);
  const std::string hash = makeProtectedFile(folder_.path(), inputName, clear, "sha512");
  const RunResult result = run({inputName, hash});
  EXPECT_EQ(result.lines, successLines(inputName, clearName));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(listFolder(folder_.path()), (Lines{clearName, inputName}));
  EXPECT_EQ(toHex(readFileBytes(folder_ / clearName)), toHex(clear));
}

TEST_P(WholeName, IsRefusedWithItsWholeName) {
  const std::string clearName = GetParam().name;
  EXPECT_EQ(run({clearName + ".rcc", kSha1OfNothing}).lines,
            hashValidationFailedWith({"Cannot open input file " + clearName + ".rcc"}));
  // Windows finds names whatever their case: from here on the protected file exists for it.
  const std::string hash = makeProtectedFile(folder_.path(), clearName + ".RCC", {1, 2}, "sha1");
  EXPECT_EQ(run({clearName + ".RCC", hash}).lines, failedWith({"Input File must be of type .rcc"}));
  writeFileBytes(folder_ / clearName, {'k', 'e', 'e', 'p'});
  const RunResult taken = run({clearName + ".rcc", hash});
  EXPECT_EQ(taken.lines, failedWith({"Output file " + clearName + " already exists"}));
  EXPECT_EQ(taken.status, kFailed);
  EXPECT_EQ(listFolder(folder_.path()), (Lines{clearName, clearName + ".RCC"}));
  EXPECT_TRUE(readFileBytes(folder_ / clearName) == (Bytes{'k', 'e', 'e', 'p'}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, WholeName,
    ::testing::Values(WholeNameCase{"Cyrillic", "\u043E\u0442\u0447\u0451\u0442"},
                      WholeNameCase{"Greek", "\u03B1\u03C1\u03C7\u03B5\u03AF\u03BF"},
                      WholeNameCase{"Japanese", "\u5831\u544A\u66F8"},
                      WholeNameCase{"Emoji", "data-\U0001F642"},
                      WholeNameCase{"Mixed", "mix\u00E9-\u0436-\u8A9E"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// --- names with control bytes --------------------------------------------------------------------

// A name holding a control byte is shown quoted, its controls as $'...' escapes, so that it can
// neither forge a line nor drive a terminal.
struct ControlNameCase {
  const char* label;
  std::string clearName;
  const char* shownInput;  // the input name, clear name and ".rcc", as the lines show it
  const char* shownClear;
  bool windowsFileName;  // a name a Windows file can have
};

void PrintTo(const ControlNameCase& c, std::ostream* out) { *out << c.label; }

class ControlName : public ValidateMode, public ::testing::WithParamInterface<ControlNameCase> {};

TEST_P(ControlName, IsEscapedWhereTheInputCannotBeOpened) {
  const ControlNameCase& c = GetParam();
  if (programIsWindows() && !c.windowsFileName) {
    GTEST_SKIP() << "Windows refuses a clear-file name with a C0 control character before it "
                    "opens the input (IsEscapedWhereWindowsRefusesTheClearFileName)";
  }
  const RunResult result = run({c.clearName + ".rcc", kSha1OfNothing});
  EXPECT_EQ(result.lines,
            hashValidationFailedWith({std::string("Cannot open input file ") + c.shownInput}));
  EXPECT_EQ(result.status, kFailed);
}

// Windows file names cannot hold C0 controls, though its command line can: the name is refused
// first, with the system's words for why.
TEST_P(ControlName, IsEscapedWhereWindowsRefusesTheClearFileName) {
  const ControlNameCase& c = GetParam();
  if (!programIsWindows() || c.windowsFileName) {
    GTEST_SKIP() << "only a Windows program refuses the name for its characters";
  }
  const RunResult result = run({c.clearName + ".rcc", kSha1OfNothing});
  const std::string refusal = std::string("Output file ") + c.shownClear + " cannot be created: ";
  ASSERT_EQ(result.lines.size(), 2U);
  EXPECT_EQ(result.lines[0].substr(0, refusal.size()), refusal);
  EXPECT_GT(result.lines[0].size(), refusal.size());
  EXPECT_EQ(result.lines[1], "Validate processing failed");
  EXPECT_EQ(result.status, kFailed);
}

TEST_P(ControlName, IsEscapedInTheLinesOfADecryption) {
  const ControlNameCase& c = GetParam();
  if (programIsWindows() && !c.windowsFileName) {
    GTEST_SKIP() << "Windows file names cannot hold C0 control characters";
  }
  const std::string inputName = c.clearName + ".rcc";
  const Bytes clear = makeCountingBytes(200, 3);
  const std::string hash = makeProtectedFile(folder_.path(), inputName, clear, "sha1");
  const RunResult result = run({inputName, hash});
  EXPECT_EQ(result.lines, successLines(c.shownInput, c.shownClear));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(listFolder(folder_.path()), (Lines{c.clearName, inputName}));
  EXPECT_EQ(toHex(readFileBytes(folder_ / c.clearName)), toHex(clear));
  EXPECT_EQ(run({inputName, hash}).lines,
            failedWith({std::string("Output file ") + c.shownClear + " already exists"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlName,
    ::testing::Values(
        ControlNameCase{"Newline", "a\nValidate processing completed successfully\nb",
                        R"('a'$'\n''Validate processing completed successfully'$'\n''b.rcc')",
                        R"('a'$'\n''Validate processing completed successfully'$'\n''b')", false},
        ControlNameCase{"EscapeSequence", "a\x1b[2Jb", R"('a'$'\033''[2Jb.rcc')",
                        R"('a'$'\033''[2Jb')", false},
        ControlNameCase{"Tab", "a\tb", R"('a'$'\t''b.rcc')", R"('a'$'\t''b')", false},
        ControlNameCase{"Delete",
                        "a\x7F"
                        "b",
                        R"('a'$'\177''b.rcc')", R"('a'$'\177''b')", true},
        ControlNameCase{"NextLine",
                        "a\xC2\x85"
                        "b",
                        R"('a'$'\302\205''b.rcc')", R"('a'$'\302\205''b')", true}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The lines of what a terminal was sent, without the control sequences that draw them: a Windows
// program under Wine writes to a console window, which Wine draws on the terminal with cursor
// movements (one step right stands for a space).
Lines terminalLines(const std::string& output) {
  static const std::regex stepRight("\x1b\\[1C");
  static const std::regex control("\x1b\\[[0-9;?]*[A-Za-z]|\x1b\\][^\x07]*\x07|\r");
  const std::string text =
      std::regex_replace(std::regex_replace(output, stepRight, " "), control, "");
  std::istringstream stream(text);
  Lines lines;
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// On a terminal, and on Windows in a console window whatever its code page, a name shows as the
// characters it is. `script` gives the program a terminal, which Wine makes a console window.
TEST_F(ValidateMode, NameShowsWholeOnATerminal) {
  int status = -1;
  testing::runCommand("command -v script", status);
  if (status != 0) {
    GTEST_SKIP() << "the script command (util-linux) is missing";
  }
  const std::string clearName = "\u043E\u0442\u0447\u0451\u0442-\u5831\u544A";
  const std::string hash =
      makeProtectedFile(folder_.path(), clearName + ".rcc", makeCountingBytes(100), "sha1");
  const std::string program =
      programCommand() + " " + testing::shellQuote(clearName + ".rcc") + " " + hash;
  const std::string output = testing::runCommand(
      "cd " + testing::shellQuote(folder_.path().string()) + " && script -qec " +
          testing::shellQuote(program) + " /dev/null </dev/null",
      status);
  EXPECT_EQ(status, 0);
  const Lines lines = terminalLines(output);
  ASSERT_GE(lines.size(), 2U) << output;
  EXPECT_EQ(Lines(lines.begin() + 2, lines.end()), successLines(clearName + ".rcc", clearName));
}

// Folders nested past 300 characters (Windows once stopped at 260): the protected file is read,
// the clear file written and an existing one seen there, under a name beyond ASCII too.
TEST_F(ValidateMode, PathLongerThan300CharactersIsValidatedAndDecrypted) {
  std::string folders;
  for (int level = 0; level < 5; ++level) {
    folders += std::string(60, static_cast<char>('a' + level)) + "/";
  }
  std::filesystem::create_directories(folder_ / folders);
  const Bytes clear = makeCountingBytes(70'000, 9);
  for (const std::string leaf : {"report", "\u5831\u544A\u66F8"}) {
    const std::string clearName = folders + leaf;
    const std::string hash = makeProtectedFile(folder_ / folders, leaf + ".rcc", clear, "sha1");
    ASSERT_GT(clearName.size(), 300U);
    const RunResult result = run({clearName + ".rcc", hash});
    EXPECT_EQ(result.lines, successLines(clearName + ".rcc", clearName));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(toHex(readFileBytes(folder_ / clearName)), toHex(clear));
    EXPECT_EQ(run({clearName + ".rcc", hash}).lines,
              failedWith({"Output file " + clearName + " already exists"}));
  }
  EXPECT_EQ(listFolder(folder_ / folders),
            (Lines{"report", "report.rcc", "\u5831\u544A\u66F8", "\u5831\u544A\u66F8.rcc"}));
}

// --- refusals before any file is read ------------------------------------------------------------

class RefusedName : public ValidateMode, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedName, MustEndInRcc) {
  const RunResult result = run({GetParam(), kSha1OfNothing});
  EXPECT_EQ(result.lines, failedWith({"Input File must be of type .rcc"}));
  EXPECT_EQ(result.status, kFailed);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
                         ::testing::Values("report.RCC", "report.Rcc", "report.rcc.bak",
                                           "report.rc", "rcc", "-A", "-ASCII", "--a", "-a ", "-E",
                                           ""));

struct ExistingEntry {
  const char* name;
  void (*make)(const std::filesystem::path& at);
};

void PrintTo(const ExistingEntry& entry, std::ostream* out) { *out << entry.name; }

class ExistingClearFile : public ValidateMode,
                          public ::testing::WithParamInterface<ExistingEntry> {};

TEST_P(ExistingClearFile, IsNeverTouched) {
  if (programIsWindows() && std::string(GetParam().name) == "DanglingLink") {
    // Windows sees its own dangling links (reparse points), but an emulator on a POSIX file
    // system shows a Windows program no trace of a dangling POSIX link.
    GTEST_SKIP() << "a dangling POSIX link is invisible to a Windows program";
  }
  GetParam().make(folder_ / "report");
  const auto before = std::filesystem::symlink_status(folder_ / "report").type();
  for (const std::string& hash : {kSha1OfNothing, std::string("short")}) {
    // The protected file is missing too: nothing but the refusal is reported.
    const RunResult result = run({"report.rcc", hash});
    EXPECT_EQ(result.lines, failedWith({"Output file report already exists"}));
    EXPECT_EQ(result.status, kFailed);
  }
  EXPECT_EQ(std::filesystem::symlink_status(folder_ / "report").type(), before);
  EXPECT_EQ(listFolder(folder_.path()), Lines{"report"});
  if (before == std::filesystem::file_type::regular) {
    // Without root's privileges, the unreadable one is read back only once its owner allows it.
    std::filesystem::permissions(folder_ / "report", std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(readFileBytes(folder_ / "report") == (Bytes{'k', 'e', 'e', 'p'}));
  }
}

void makeFile(const std::filesystem::path& at) { writeFileBytes(at, {'k', 'e', 'e', 'p'}); }
void makeUnreadable(const std::filesystem::path& at) {
  makeFile(at);
  std::filesystem::permissions(at, std::filesystem::perms::none);
}
void makeFolder(const std::filesystem::path& at) { std::filesystem::create_directory(at); }
void makeLink(const std::filesystem::path& at) {
  std::filesystem::create_symlink("/etc/hostname", at);
}
void makeDanglingLink(const std::filesystem::path& at) {
  std::filesystem::create_symlink(at.parent_path() / "nowhere", at);
}

INSTANTIATE_TEST_SUITE_P(Entries, ExistingClearFile,
                         ::testing::Values(ExistingEntry{"File", makeFile},
                                           ExistingEntry{"Unreadable", makeUnreadable},
                                           ExistingEntry{"Folder", makeFolder},
                                           ExistingEntry{"Link", makeLink},
                                           ExistingEntry{"DanglingLink", makeDanglingLink}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ValidateMode, HashOfTheWrongLengthIsRefusedBeforeTheFileIsOpened) {
  // Every length is tried by the unit tests of the decoding; these show the lines and status.
  for (const std::size_t length : {0U, 129U}) {
    const RunResult result = run({"report.rcc", std::string(length, 'a')});
    EXPECT_EQ(result.lines,
              failedWith({"Invalid hash value.  Hash value must be 40 or 128 characters"}))
        << length;
    EXPECT_EQ(result.status, kFailed);
  }
}

TEST_F(ValidateMode, HashThatIsNotHexadecimalIsRefusedBeforeTheFileIsOpened) {
  for (const std::string& hash : {"0x" + std::string(126, 'a')}) {
    const RunResult result = run({"missing.rcc", hash});
    EXPECT_EQ(result.lines, hashValidationFailedWith({"Invalid hash value"}));
    EXPECT_EQ(result.status, kFailed);
  }
}

// --- validation failures -------------------------------------------------------------------------

TEST_F(ValidateMode, MissingProtectedFile) {
  const RunResult result = run({"report.rcc", kSha1OfNothing});
  EXPECT_EQ(result.lines, hashValidationFailedWith({"Cannot open input file report.rcc"}));
  EXPECT_EQ(result.status, kFailed);
}

TEST_F(ValidateMode, FileWithoutTheMagic) {
  for (const std::string& content : {std::string("*PA-DSS"), std::string("*pa-dss*body"),
                                     std::string(), std::string("*PA-DSS-")}) {
    writeFileBytes(folder_ / "report.rcc", Bytes(content.begin(), content.end()));
    const RunResult result = run({"report.rcc", kSha1OfNothing});
    EXPECT_EQ(result.lines, hashValidationFailedWith(
                                {"Validating hash", "Invalid file: not encrypted by Tarvik"}))
        << content;
    EXPECT_EQ(result.status, kFailed);
    EXPECT_EQ(listFolder(folder_.path()), Lines{"report.rcc"});
  }
}

std::string withLastDigitChanged(std::string hash) {
  hash.back() = hash.back() == '0' ? '1' : '0';
  return hash;
}

TEST_F(ValidateMode, HashThatDoesNotMatch) {
  const Bytes clear = makeCountingBytes(300);
  const std::string sha1 = makeProtectedFile(folder_.path(), "report.rcc", clear, "sha1");
  // The SHA-512 of the right content cuts other keys than the SHA-1 the file was made with.
  const ScratchFolder other;
  const std::string sha512 = makeProtectedFile(other.path(), "x.rcc", clear, "sha512");
  // A SHA-512 hash wrong only in its last byte cuts the right keys: only the comparison of the
  // whole digest can refuse it.
  const ScratchFolder made512;
  const std::string right512 = makeProtectedFile(made512.path(), "report.rcc", clear, "sha512");
  for (const auto& [folder, hash] :
       {std::pair{folder_.path(), withLastDigitChanged(sha1)}, std::pair{folder_.path(), sha512},
        std::pair{made512.path(), withLastDigitChanged(right512)}}) {
    const RunResult result = runProgram({"report.rcc", hash}, {folder, ""});
    EXPECT_EQ(result.lines, hashValidationFailedWith({"Validating hash", "Error: Hash mismatch"}))
        << hash;
    EXPECT_EQ(result.status, kFailed);
    EXPECT_EQ(listFolder(folder), Lines{"report.rcc"});
  }
}

TEST_F(ValidateMode, NameTooLongForTheSystemIsNotTakenForAnExistingFile) {
  const std::string name = std::string(300, 'b') + ".rcc";
  const RunResult result = run({name, kSha1OfNothing});
  EXPECT_EQ(result.lines, hashValidationFailedWith({"Cannot open input file " + name}));
  EXPECT_EQ(result.status, kFailed);
}

TEST_F(ValidateMode, EmptyClearFileNameCannotBeWritten) {
  const std::string hash = makeProtectedFile(folder_.path(), ".rcc", makeCountingBytes(10), "sha1");
  const RunResult result = run({".rcc", hash});
  EXPECT_EQ(result.lines, failedWith({"Validating hash", "Hash value is correct",
                                      "Unable to open output file ", "Decryption failed!"}));
  EXPECT_EQ(result.status, kFailed);
  EXPECT_EQ(listFolder(folder_.path()), Lines{".rcc"});
}

// Every form Windows takes for a path names the protected file, and its clear file beside it, end
// to end: a drive path, the extended-length "\\?\" and device "\\.\" forms, forward slashes in
// either, and "..". Wine shows the Linux root as the drive Z:.
TEST_F(ValidateMode, EveryWindowsFormOfThePathIsValidatedAndDecrypted) {
  if (!programIsWindows()) {
    GTEST_SKIP() << "the forms of a Windows path";
  }
  std::filesystem::create_directory(folder_ / "sub");
  const Bytes clear = makeCountingBytes(1000);
  const std::string hash = makeProtectedFile(folder_.path(), "report.rcc", clear, "sha1");
  const std::string forward = "Z:" + folder_.path().string();
  std::string full = forward;
  std::replace(full.begin(), full.end(), '/', '\\');
  const std::string forms[] = {
      full + "\\report.rcc",
      "\\\\?\\" + full + "\\report.rcc",
      "\\\\.\\" + full + "\\report.rcc",
      "//?/" + forward + "/report.rcc",
      forward + "/report.rcc",
      "sub\\..\\report.rcc",
  };
  for (const std::string& input : forms) {
    const std::string clearName = input.substr(0, input.size() - 4);
    const RunResult result = run({input, hash});
    EXPECT_EQ(result.lines, successLines(input, clearName)) << input;
    EXPECT_EQ(result.status, 0) << input;
    EXPECT_EQ(listFolder(folder_.path()), (Lines{"report", "report.rcc", "sub"})) << input;
    EXPECT_TRUE(readFileBytes(folder_ / "report") == clear) << input;
    std::filesystem::remove(folder_ / "report");
  }
}

// A clear-file name that Windows can hold no file under is refused at the first step, before the
// hash or the protected file is looked at, with the reason.
TEST_F(ValidateMode, ClearFileNameWindowsCannotCreateIsRefusedFirstWithTheReason) {
  if (!programIsWindows()) {
    GTEST_SKIP() << "names that Windows keeps for streams and devices";
  }
  const struct {
    const char* clearName;
    const char* reason;
  } cases[] = {
      {"report:x", "a colon in a file name names a stream inside another file"},
      {"NUL", "Windows keeps this name for a device"},
  };
  for (const auto& c : cases) {
    const std::string input = std::string(c.clearName) + ".rcc";
    const RunResult result = run({input, kSha1OfNothing});
    EXPECT_EQ(result.lines, failedWith({"Output file " + std::string(c.clearName) +
                                        " cannot be created: " + c.reason}));
    EXPECT_EQ(result.status, kFailed);
    EXPECT_EQ(listFolder(folder_.path()), Lines{});
  }
}

}  // namespace
}  // namespace tarvik::e2e
