// UTF-8 and UTF-16 as names cross between the program and Windows. Expected forms are from the
// Unicode standard's tables (code points and their encodings), not from the code under test.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/temporary_name.h"
#include "platform/unicode_text.h"

namespace tarvik {
namespace {

using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

// A character sequence in both encodings; the test converts each way, so every pair must be an
// exact mapping.
struct Encoded {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

void PrintTo(const Encoded& c, std::ostream* out) { *out << c.name; }

class WellFormed : public ::testing::TestWithParam<Encoded> {};

// Both directions are checked, so neither conversion may drop or substitute anything.
TEST_P(WellFormed, ConvertsBothWays) {
  const Encoded& c = GetParam();
  EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
  EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
}

// "Limits" holds the boundaries of each UTF-8 length: U+007F/U+0080 switch one to two bytes,
// U+07FF/U+0800 two to three, U+D7FF and U+E000 sit either side of the surrogate range, U+FFFF
// ends the 16-bit range; "Planes" holds U+10000 and U+10FFFF, the first and last code points that
// need a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Characters, WellFormed,
    ::testing::Values(
        Encoded{"Empty", "", u""}, Encoded{"Ascii", "report.rcc", u"report.rcc"},
        Encoded{"Cyrillic", "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82",
                u"\u043E\u0442\u0447\u0451\u0442"},
        Encoded{"Japanese", "\xE5\xA0\xB1\xE5\x91\x8A", u"\u5831\u544A"},
        Encoded{"Emoji", "\xF0\x9F\x99\x82", u"\xD83D\xDE42"},
        Encoded{"Limits", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
                u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF"},
        Encoded{"Planes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\xD800\xDC00\xDBFF\xDFFF"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct Malformed {
  const char* name;
  std::string bytes;
};

void PrintTo(const Malformed& c, std::ostream* out) { *out << c.name; }

class NotUtf8 : public ::testing::TestWithParam<Malformed> {};

// The bad bytes sit between valid ASCII, so nullopt shows that one bad sequence refuses the whole
// name rather than being replaced with U+FFFD or skipped.
TEST_P(NotUtf8, IsRefusedNotReplaced) {
  EXPECT_EQ(utf8ToUtf16("name-" + GetParam().bytes + ".rcc"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, NotUtf8,
    ::testing::Values(Malformed{"Latin1", "mix\xE9"}, Malformed{"LoneContinuation", "\x80"},
                      Malformed{"CutShort2", "\xD0"}, Malformed{"CutShort3", "\xE5\xA0"},
                      Malformed{"CutShort4", "\xF0\x9F\x99"}, Malformed{"Overlong2", "\xC0\xAE"},
                      Malformed{"Overlong3", "\xE0\x80\xAE"},
                      Malformed{"Overlong4", "\xF0\x80\x80\xAE"},
                      Malformed{"HighSurrogate", "\xED\xA0\xBD"},
                      Malformed{"LowSurrogate", "\xED\xB9\x82"},
                      Malformed{"AboveUnicode", "\xF4\x90\x80\x80"},
                      Malformed{"NoSuchLead", "\xF8\x88\x80\x80\x80"},
                      Malformed{"LeadWithoutContinuation", "\xE5\x41\x42"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A Windows name may hold a surrogate without its partner. Its UTF-8 form must reach no file: not
// one named with a replacement character, nor one named without the unit.
TEST(UnicodeText, UnpairedSurrogateBecomesBytesThatAreRefused) {
  // A lone high, a lone low, a low before a high, and a high at the very end.
  for (const std::u16string& name :
       {std::u16string(u"a\xD83D.rcc"), std::u16string(u"a\xDE42.rcc"),
        std::u16string(u"a\xDE42\xD83D.rcc"), std::u16string(u"a.rcc\xD83D")}) {
    // Each unpaired unit becomes its own three-byte form, which the reverse conversion refuses, so
    // such a name maps back to no name at all.
    const std::string utf8 = utf16ToUtf8(name);
    EXPECT_EQ(utf8ToUtf16(utf8), std::nullopt) << utf8;
    // EF BF BD is U+FFFD in UTF-8; emitting it would let the name reach a file named with a
    // replacement character.
    EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "a replacement character";
  }
  // D83D encodes as ED A0 BD, the same bytes the "HighSurrogate" case refuses.
  EXPECT_EQ(utf16ToUtf8(u"a\xD83D.rcc"), "a\xED\xA0\xBD.rcc");
}

struct Cut {
  const char* name;
  std::string finalName;
  // Counts bytes, not characters.
  std::size_t kept;  // bytes of the final name that the temporary name keeps
};

void PrintTo(const Cut& c, std::ostream* out) { *out << c.name; }

class TemporaryNameCut : public ::testing::TestWithParam<Cut> {};

TEST_P(TemporaryNameCut, KeepsWholeCharactersOfTheFinalName) {
  const Cut& c = GetParam();
  // Fixed random bytes make the hex part predictable: eight bytes print as sixteen lowercase hex
  // digits.
  const std::array<unsigned char, platform::kTemporaryRandomBytes> random = {
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const std::string name = platform::makeTemporaryName(c.finalName, random);
  EXPECT_EQ(name, "." + c.finalName.substr(0, c.kept) + ".0123456789abcdef.partial");
}

// 197 ASCII bytes put a following multi-byte character across the 200-byte cut that the "Ascii"
// case shows.
const std::string k197(197, 'a');
const std::string kZhe = "\xD0\xB6";            // 2 bytes
const std::string kWord = "\xE8\xAA\x9E";       // 3 bytes
const std::string kSmile = "\xF0\x9F\x99\x82";  // 4 bytes

// The cut backs off to the last whole character within 200 bytes: "TwoBytesAcross" has 199 bytes
// before a character that would end at byte 201, so 199 are kept; "FourBytesAcross" keeps 197;
// "EndsWhole" is 197 + 3 = 200 exactly and keeps all of it.
INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNameCut,
    ::testing::Values(Cut{"Short", "report", 6}, Cut{"Ascii", std::string(300, 'r'), 200},
                      Cut{"TwoBytesAcross", k197 + "aa" + kZhe + "x", 199},
                      Cut{"ThreeBytesAcross", k197 + "a" + kWord + "x", 198},
                      Cut{"ThreeBytesAcrossLast", k197 + "aa" + kWord + "x", 199},
                      Cut{"FourBytesAcross", k197 + kSmile + "x", 197},
                      Cut{"FourBytesAcrossLast", k197 + "aa" + kSmile + "x", 199},
                      Cut{"EndsWhole", k197 + kWord + "x", 200},
                      Cut{"AllCyrillic",
                          [] {
                            // 150 two-byte characters make 300 bytes with a boundary at every even
                            // count, so the cut at 200 falls between characters.
                            std::string name;
                            for (int i = 0; i < 150; ++i) {
                              name += kZhe;
                            }
                            return name;
                          }(),
                          200},
                      // Not UTF-8 (a Linux name): cut where the byte falls.
                      Cut{"StrayContinuations", k197 + std::string(10, '\x80'), 200}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tarvik
