// How a name appears in a console line. The expected forms are written out by hand from the
// definition of the form: '...' around other bytes, $'...' around control bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/shown_name.h"

namespace tarvik {
namespace {

using namespace std::string_view_literals;

struct ShownCase {
  const char* label;
  std::string_view name;
  std::string_view shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.label; }

class ShownName : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownName, IsTheEscapedFormOrTheNameItself) {
  EXPECT_EQ(shownName(GetParam().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ShownName,
    ::testing::Values(ShownCase{"Newline", "a\nb", R"('a'$'\n''b')"},
                      ShownCase{"EscapeSequence", "a\x1b[2Jb", R"('a'$'\033''[2Jb')"},
                      ShownCase{"NextLine",
                                "a\xC2\x85"
                                "b",
                                R"('a'$'\302\205''b')"},
                      ShownCase{"Tab", "a\tb.rcc", R"('a'$'\t''b.rcc')"},
                      ShownCase{"Delete", "a\x7F.rcc", R"('a'$'\177''.rcc')"},
                      ShownCase{"QuoteInside", "it's\n", R"('it'\''s'$'\n')"},
                      ShownCase{"OnlyAQuoteBeside", "'\r", R"(''\'''$'\r')"},
                      ShownCase{"RunOfControls",
                                "a\a\b\t\n\v\f\r\x7F\xC2\x9F\x01\x1F"
                                "b",
                                R"('a'$'\a\b\t\n\v\f\r\177\302\237\001\037''b')"},
                      ShownCase{"ControlFirstAndLast", "\x1Bx.rcc\x7F", R"($'\033''x.rcc'$'\177')"},
                      ShownCase{"NulByte", "\0a.rcc"sv, R"($'\000''a.rcc')"},
                      ShownCase{"OnlyControls", "\xC2\x80\n", R"($'\302\200\n')"},
                      ShownCase{"LoneLeadBeforeNextLine", "x\xC2\xC2\x85", "'x\xC2'$'\\302\\205'"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Names without a control byte, shown as they are, byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Unchanged, ShownName,
    ::testing::Values(
        ShownCase{"Empty", "", ""},
        ShownCase{"SpacesQuotesBackslashes", R"(my "report" it's C:\dir\a b$.rcc)",
                  R"(my "report" it's C:\dir\a b$.rcc)"},
        ShownCase{"FirstAndLastPrintable", " ~.rcc", " ~.rcc"},
        ShownCase{"NoBreakSpace",
                  "a\xC2\xA0"
                  "b",
                  "a\xC2\xA0"
                  "b"},
        ShownCase{"LoneLeadAtTheEnd", "a.rcc\xC2", "a.rcc\xC2"},
        ShownCase{"LoneLeadBeforeAscii",
                  "a\xC2"
                  "b",
                  "a\xC2"
                  "b"},
        ShownCase{"C1ByteWithoutItsLead", "a\x85\x9F.rcc", "a\x85\x9F.rcc"},
        ShownCase{"RightToLeftOverride", "\xE2\x80\xAEtxt.rcc", "\xE2\x80\xAEtxt.rcc"},
        ShownCase{"Latin1", "r\xE9sum\xE9.rcc", "r\xE9sum\xE9.rcc"},
        ShownCase{"Utf8Accents", "r\xC3\xA9sum\xC3\xA9.rcc", "r\xC3\xA9sum\xC3\xA9.rcc"},
        ShownCase{"UnpairedSurrogate", "a\xED\xA0\x80.rcc", "a\xED\xA0\x80.rcc"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

}  // namespace
}  // namespace tarvik
