/*
 * Checks decodeHashText, which turns a hexadecimal digest text into ContentHash bytes and a
 * DigestKind and reports Decoded, WrongLength or NotHexadecimal. Accepted cases compare the
 * decoded bytes as lowercase hex. Refused cases check both the reason and that the output hash is
 * left exactly as it was. The length and digit rules are swept exhaustively: every length up to
 * two past the capacity, and every byte value as a first digit.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "protected/hash_text.h"
#include "support/known_answers.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::kAbcSha1;
using testing::toHex;

// sha512sum of "abc", as published in FIPS 180.
constexpr const char* kAbcSha512 =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
// The same digest in capitals. Decoding it must give the bytes written as lowercase above, so the
// case of the digits does not matter.
constexpr const char* kAbcSha512Upper =
    "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
    "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F";

// Hexes only the first size bytes, because data holds kCapacity bytes whatever kind of digest was
// decoded.
std::string decodedHex(const ContentHash& hash) {
  return toHex(testing::Bytes(hash.bytes.data.begin(),
                              hash.bytes.data.begin() + static_cast<long>(hash.bytes.size)));
}

struct DecodeCase {
  const char* text;
  const char* expectedHex;
  DigestKind kind;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.text; }

class DecodeAccepted : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeAccepted, GivesTheBytesHighDigitFirstAndTheDigestKind) {
  ContentHash hash;
  ASSERT_EQ(decodeHashText(GetParam().text, hash), HashTextCheck::Decoded);
  EXPECT_EQ(decodedHex(hash), GetParam().expectedHex);
  EXPECT_EQ(hash.kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    HashText, DecodeAccepted,
    ::testing::Values(
        DecodeCase{kAbcSha1, kAbcSha1, DigestKind::Sha1},
        DecodeCase{"A9993E364706816ABA3E25717850C26C9CD0D89D", kAbcSha1, DigestKind::Sha1},
        DecodeCase{"a9993E364706816aBA3e25717850c26C9cd0D89d", kAbcSha1, DigestKind::Sha1},
        DecodeCase{"0123456789abcdefABCDEF0123456789abcdefAB",
                   "0123456789abcdefabcdef0123456789abcdefab", DigestKind::Sha1},
        DecodeCase{kAbcSha512Upper, kAbcSha512, DigestKind::Sha512}));

TEST(HashText, OnlyFortyAndOneHundredTwentyEightDigitsAreAHash) {
  // Every digit is 'a', so length is the only possible fault. 40 digits give SHA-1, 128 give
  // SHA-512, and every other length, 0 included, must be WrongLength.
  for (std::size_t length = 0; length <= 2 * HashBytes::kCapacity + 2; ++length) {
    ContentHash hash;
    const HashTextCheck expected =
        length == 40 || length == 128 ? HashTextCheck::Decoded : HashTextCheck::WrongLength;
    EXPECT_EQ(decodeHashText(std::string(length, 'a'), hash), expected) << length << " digits";
  }
}

// Every byte value as the first digit, judged against the C library's own idea of a hexadecimal
// digit and its value.
TEST(HashText, AcceptsExactlyTheHexadecimalDigitsWithTheirValues) {
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    ContentHash hash;
    // The text is always 40 characters, so the length check passes and only the first character is
    // judged. A '\0' there still counts as one character.
    const HashTextCheck check = decodeHashText(std::string(1, c) + std::string(39, '0'), hash);
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
      EXPECT_EQ(check, HashTextCheck::NotHexadecimal) << "byte " << value;
      continue;
    }
    ASSERT_EQ(check, HashTextCheck::Decoded) << "byte " << value;
    const long digit = std::strtol(std::string(1, c).c_str(), nullptr, 16);
    // The first digit is the high nibble of byte 0 and the rest are '0', so 'b' must give 11 * 16
    // = 0xb0.
    EXPECT_EQ(hash.bytes.data[0], digit * 16) << "byte " << value;
  }
}

class DecodeRefused : public ::testing::TestWithParam<std::string> {};

TEST_P(DecodeRefused, LeavesTheHashUntouched) {
  // Fills the hash with a sentinel kind, sentinel bytes and size 7, so any partial write by a
  // refused decode shows.
  ContentHash hash;
  hash.kind = DigestKind::Sha512;
  hash.bytes.data.fill(0x5A);
  hash.bytes.size = 7;
  EXPECT_EQ(decodeHashText(GetParam(), hash), HashTextCheck::NotHexadecimal);
  EXPECT_EQ(hash.kind, DigestKind::Sha512);
  EXPECT_EQ(hash.bytes.size, 7U);
  for (const unsigned char byte : hash.bytes.data) {
    ASSERT_EQ(byte, 0x5A);
  }
}

// Replaces the final character and keeps the length, so each refused text still has a valid hash
// length. The text must not be empty.
std::string withLast(const std::string& text, char last) {
  return text.substr(0, text.size() - 1) + last;
}

// Each case is 40 or 128 characters long, so NotHexadecimal rather than WrongLength is expected.
// The faults are a space, a sign, a 0x prefix, a letter past f, a NUL and a byte above 0x7F.
INSTANTIATE_TEST_SUITE_P(
    HashText, DecodeRefused,
    ::testing::Values(std::string("a9993e36 4706816aba3e25717850c26c9cd0d89"),  // space
                      std::string("-a9993e364706816aba3e25717850c26c9cd0d89"),  // sign
                      std::string("0x993e364706816aba3e25717850c26c9cd0d89d"),  // prefix
                      withLast(kAbcSha1, 'G'), withLast(kAbcSha1, '\0'), withLast(kAbcSha1, '\xC1'),
                      withLast(kAbcSha512, 'g')));

}  // namespace
}  // namespace tarvik
