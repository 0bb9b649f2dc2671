/*
 * Checks how FileKeys derives two DES keys and an IV from a content hash: K1 from bytes 0-7, K2
 * from bytes 8-15 and the IV from bytes 12-19, with odd parity forced on the key bytes only. It
 * also checks that hash bytes past the twentieth have no effect.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <string>

#include "protected/file_keys.h"
#include "support/content_hash.h"
#include "support/known_answers.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::Bytes;
using testing::kAbcSha1;
using testing::toHex;

HashBytes hashFromHex(const std::string& hex) { return testing::contentHashOf(hex).bytes; }

std::string hexOf(const FileKeys::Block& block) { return toHex(Bytes(block.begin(), block.end())); }

TEST(FileKeys, SetsOddParityOnTheKeysAndCopiesTheIvUnchanged) {
  // Bytes 12-15 (03 0c 30 ff) all hold an even number of one bits: K2 gets them with the lowest
  // bit flipped, the IV exactly as decoded.
  const FileKeys keys(
      hashFromHex("00fe7f8081c3e7ff"
                  "1122334403"
                  "0c30ff"
                  "55667788"));
  // Worked byte: 0x81 has two one bits, so its lowest bit is cleared to give 0x80. 0xfe already
  // has seven one bits and stays as it is.
  EXPECT_EQ(hexOf(keys.k1()), "01fe7f8080c2e6fe");
  EXPECT_EQ(hexOf(keys.k2()), "10233245020d31fe");
  EXPECT_EQ(hexOf(keys.iv()), "030c30ff55667788");
  // Checks every byte of both keys for an odd count of one bits, not only the bytes the comments
  // single out.
  for (const auto* key : {&keys.k1(), &keys.k2()}) {
    for (const unsigned char byte : *key) {
      EXPECT_EQ(std::bitset<8>(byte).count() % 2, 1U) << std::hex << int{byte};
    }
  }
}

TEST(FileKeys, UsesOnlyTheFirstTwentyBytesOfTheHash) {
  const std::string first40 = kAbcSha1;
  // 40 digits followed by 88 more make a 128-digit, 64-byte hash. The two hashes differ only after
  // byte 19, so equal keys and IV show that those bytes are ignored.
  const FileKeys a(hashFromHex(first40 + std::string(88, '0')));
  const FileKeys b(hashFromHex(first40 + std::string(88, 'f')));
  EXPECT_EQ(hexOf(a.k1()), hexOf(b.k1()));
  EXPECT_EQ(hexOf(a.k2()), hexOf(b.k2()));
  EXPECT_EQ(hexOf(a.iv()), hexOf(b.iv()));
}

}  // namespace
}  // namespace tarvik
