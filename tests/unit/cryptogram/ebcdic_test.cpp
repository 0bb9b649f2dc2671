// The table against sources that are not ours: coreutils' dd, whose IBM translation
// (conv=ibm) it follows except in three entries and in the upper rows that those change, and
// the telling entries of the table as published for this program, written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cryptogram/ebcdic.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::Bytes;

TEST(AsciiToEbcdic, TranslatesTellingLettersPunctuationAndControls) {
  const std::pair<unsigned, unsigned> entries[] = {
      {0x41, 0xC1}, {0x49, 0xC9}, {0x4A, 0xD1}, {0x52, 0xD9}, {0x53, 0xE2}, {0x5A, 0xE9},
      {0x61, 0x81}, {0x6A, 0x91}, {0x73, 0xA2}, {0x7A, 0xA9}, {0x30, 0xF0}, {0x39, 0xF9},
      {0x20, 0x40}, {0x09, 0x05}, {0x0A, 0x25}, {0x0D, 0x0D}, {0x1B, 0x27}, {0x21, 0x5A},
      {0x23, 0x7B}, {0x24, 0x5B}, {0x40, 0x7C}, {0x5B, 0xAD}, {0x5C, 0xE0}, {0x5D, 0xBD},
      {0x5E, 0x5F}, {0x5F, 0x6D}, {0x60, 0x79}, {0x7B, 0xC0}, {0x7C, 0x6A}, {0x7D, 0xD0},
      {0x7E, 0xA1}, {0x7F, 0x07}, {0x00, 0x00}, {0xFF, 0xFE}, {0x9F, 0xFF}, {0xE9, 0xCB},
      {0x85, 0x25}, {0xBB, 0x6A}, {0xA0, 0x41}};
  for (const auto& [input, entry] : entries) {
    EXPECT_EQ(kAsciiToEbcdic[input], entry) << "input " << input;
  }
}

#ifndef _WIN32
/// The 256 bytes 00 to ff through `dd conv=ibm`.
Bytes translateWithDd() {
  const testing::ScratchFolder folder;
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i] = static_cast<unsigned char>(i);
  }
  testing::writeFileBytes(folder / "all", all);
  int status = 0;
  const std::string hex = testing::runCommand(
      "dd conv=ibm status=none if=" + testing::shellQuote((folder / "all").string()) +
          " | od -An -v -tx1 | tr -d ' \\n'",
      status);
  EXPECT_EQ(status, 0);
  return testing::fromHex(hex);
}

TEST(AsciiToEbcdic, IsTheIbmTranslationOfDdWithItsThreeDifferences) {
  Bytes expected = translateWithDd();
  ASSERT_EQ(expected.size(), 256U);
  // The line feed's twin 0x85, the vertical line as the broken bar, and 0x9F.
  expected[0x7C] = 0x6A;
  expected[0x85] = 0x25;
  expected[0x9F] = 0xFF;
  // Rows A_ to F_ hold, in increasing order, the values rows 0_ to 9_ leave unused, with 0x6A
  // among them and without the two values no input gives, 0x15 and 0x4F.
  std::set<unsigned> upper = {0x6A};
  for (unsigned value = 0; value < 256; ++value) {
    if (std::find(expected.begin(), expected.begin() + 0xA0, value) == expected.begin() + 0xA0 &&
        value != 0x15 && value != 0x4F) {
      upper.insert(value);
    }
  }
  ASSERT_EQ(upper.size(), 96U);
  std::copy(upper.begin(), upper.end(), expected.begin() + 0xA0);
  EXPECT_EQ(testing::toHex(Bytes(kAsciiToEbcdic.begin(), kAsciiToEbcdic.end())),
            testing::toHex(expected));
}
#endif

TEST(AsciiToEbcdic, LooksUpSignedCharsInTheUpperHalf) {
  EXPECT_EQ(toEbcdic(static_cast<char>(0xE9)), 0xCB);
  EXPECT_EQ(toEbcdic(static_cast<char>(0x80)), 0x20);
}

}  // namespace
}  // namespace tarvik
