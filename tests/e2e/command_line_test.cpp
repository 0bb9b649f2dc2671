// The banner, the usage text and cryptogram mode end to end.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "support/test_support.h"

namespace tarvik::e2e {
namespace {

// Each parameter is an argument list of a length the program does not accept: no arguments, one
// argument, or three.
class UsageText : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageText, FollowsTheBannerWhenTheArgumentCountIsWrong) {
  const RunResult result = runProgram(GetParam());
  EXPECT_TRUE(isBanner(result.banner));
  EXPECT_EQ(result.lines, usageLines());
  EXPECT_EQ(result.status, 1);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageText,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"report.rcc"},
                                           std::vector<std::string>{"-a"},
                                           std::vector<std::string>{"-a", "password", "extra"}));

struct CryptogramCase {
  const char* option;
  std::string text;
  const char* cryptogram;  // from the openssl command-line tool, as in the unit tests
};

// Lets googletest print a case by its option and text instead of as raw bytes.
void PrintTo(const CryptogramCase& c, std::ostream* out) { *out << c.option << " " << c.text; }

// The usage text's two examples (the harness's usage lines) are the "password" rows.
class CryptogramMode : public ::testing::TestWithParam<CryptogramCase> {};

TEST_P(CryptogramMode, PrintsOneLineAfterTheBanner) {
  const RunResult result = runProgram({GetParam().option, GetParam().text});
  EXPECT_TRUE(isBanner(result.banner));
  EXPECT_EQ(result.lines, Lines{GetParam().cryptogram});
  EXPECT_EQ(result.status, 0);
}

constexpr const char* kPasswordAscii = "U/bvM8t3x8jXKeq7q5JTwW==";
constexpr const char* kPasswordEbcdic = "ZsyRql0BkJaeY51a5GgOME==";

// The two empty-text rows expect a single empty line, because an empty text prints an empty
// cryptogram.
INSTANTIATE_TEST_SUITE_P(CommandLine, CryptogramMode,
                         ::testing::Values(CryptogramCase{"-a", "password", kPasswordAscii},
                                           CryptogramCase{"-ascii", "password", kPasswordAscii},
                                           CryptogramCase{"-e", "password", kPasswordEbcdic},
                                           CryptogramCase{"-ebcdic", "password", kPasswordEbcdic},
                                           CryptogramCase{"-ascii", "", ""},
                                           CryptogramCase{"-e", "", ""}));

// Texts that agree in their first sixteen bytes print the same line, whether the option is given
// short or long, while the ASCII option gives a different line for the same text. One 24-character
// line is the base64 form of 16 bytes.
TEST(CommandLine, OnlyTheFirstSixteenBytesCount) {
  const Lines first = runProgram({"-e", "0123456789abcdef"}).lines;
  EXPECT_EQ(runProgram({"-e", "0123456789abcdefXYZ"}).lines, first);
  EXPECT_EQ(runProgram({"-ebcdic", "0123456789abcdef!"}).lines, first);
  EXPECT_NE(runProgram({"-a", "0123456789abcdef"}).lines, first);
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(first[0].size(), 24U);
}

TEST(CommandLine, BannerShowsLocalTimeUnderAHalfHourZone) {
  // India's offset, +05:30, written as a POSIX rule so that no zone database is needed.
  const std::string zone = "TZ=IST-5:30";
  int status = 0;
  // The time in the banner must fall between two readings of the same clock in the same zone,
  // taken just before and just after the run.
  const std::string before =
      testing::runCommand(zone + " date '+%Y-%m-%d %H:%M:%S'", status).substr(0, 19);
  const RunResult result = runProgram({}, {".", zone});
  const std::string after =
      testing::runCommand(zone + " date '+%Y-%m-%d %H:%M:%S'", status).substr(0, 19);
  ASSERT_TRUE(isBanner(result.banner));
  // The fields are fixed-width with the largest first, so the timestamps can be compared as
  // strings.
  const std::string shown = result.banner[0].substr(16);
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, after);
  // A half-hour offset changes the minutes, so a minute field equal to UTC's would mean the banner
  // ignored the zone. Characters 14 and 15 of the date format are the minutes.
  const std::string utc = testing::runCommand("TZ=UTC0 date '+%M'", status).substr(0, 2);
  EXPECT_NE(shown.substr(14, 2), utc) << "the banner shows UTC, not local time";
}

}  // namespace
}  // namespace tarvik::e2e
