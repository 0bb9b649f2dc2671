// The extended-length form of Windows paths, by the rules of Windows's documentation of file
// names: "\\?\" before a path on a drive, "\\?\UNC\" in place of the "\\" of a share.
#include <gtest/gtest.h>

#include <string>

#include "platform/extended_path.h"

namespace tarvik {
namespace {

// One case: the label names the test instance, fullPath is what the conversion gets, and extended
// is the exact string it must return.
struct PathForm {
  const char* label;
  std::u16string fullPath;
  std::u16string extended;
};

// Prints only the label, so gtest names a failing case instead of dumping UTF-16 code units.
void PrintTo(const PathForm& c, std::ostream* out) { *out << c.label; }

class ExtendedLength : public ::testing::TestWithParam<PathForm> {};

TEST_P(ExtendedLength, LiftsTheClassicLimit) {
  EXPECT_EQ(platform::toExtendedLengthPath(GetParam().fullPath), GetParam().extended);
}

// The 300-character folder alone passes the classic 260-character limit, and the non-ASCII file
// name checks that the prefix leaves every later character untouched.
const std::u16string kDeep = std::u16string(300, u'd') + u"\\\u5831\u544A\u66F8.rcc";

// Drive paths gain "\\?\" in front; a share swaps its leading "\\" for "\\?\UNC\", so
// "\\server\share\report.rcc" becomes "\\?\UNC\server\share\report.rcc"; extended, device,
// relative, drive-relative and empty paths come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExtendedLength,
    ::testing::Values(PathForm{"Drive", u"C:\\data\\report.rcc", u"\\\\?\\C:\\data\\report.rcc"},
                      PathForm{"DeepDrive", u"z:\\" + kDeep, u"\\\\?\\z:\\" + kDeep},
                      PathForm{"Share", u"\\\\server\\share\\report.rcc",
                               u"\\\\?\\UNC\\server\\share\\report.rcc"},
                      PathForm{"DeepShare", u"\\\\server\\share\\" + kDeep,
                               u"\\\\?\\UNC\\server\\share\\" + kDeep},
                      PathForm{"ExtendedAlready", u"\\\\?\\C:\\report.rcc",
                               u"\\\\?\\C:\\report.rcc"},
                      PathForm{"ExtendedShareAlready", u"\\\\?\\UNC\\server\\share\\a",
                               u"\\\\?\\UNC\\server\\share\\a"},
                      PathForm{"Device", u"\\\\.\\NUL", u"\\\\.\\NUL"},
                      PathForm{"NotFull", u"report.rcc", u"report.rcc"},
                      PathForm{"DriveRelative", u"C:report.rcc", u"C:report.rcc"},
                      PathForm{"Empty", u"", u""}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

}  // namespace
}  // namespace tarvik
