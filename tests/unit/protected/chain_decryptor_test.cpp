/*
 * Checks ChainDecryptor against a known two-chunk ciphertext, once for each DES engine the build
 * names. Each test builds FileKeys from a hash given as hex and asks ChainDecryptor::create for a
 * decryptor on the chosen engine. The fixture looks the engine up by name and skips the test when
 * it is absent. The cases are chunked calls that must carry the chain, fresh decryptors that
 * restart at the IV, in-place decryption and the keys from the weak-key hash.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "des/internals.h"
#include "protected/chain_decryptor.h"
#include "protected/file_keys.h"
#include "support/content_hash.h"
#include "support/known_answers.h"
#include "support/test_support.h"

namespace tarvik {
namespace {

using testing::Bytes;
using testing::fromHex;
using testing::kAbcSha1;
using testing::kAbcTwoChunkCiphertext;
using testing::kWeakKeyCiphertext;
using testing::kWeakKeyHash;
using testing::makeCountingBytes;
using testing::splitAtCommas;
using testing::toHex;

HashBytes hashFromHex(const std::string& hex) { return testing::contentHashOf(hex).bytes; }

// Decrypts the whole ciphertext into a buffer of the same size. A failed call is recorded as a
// test failure, and the buffer is returned as it stands.
Bytes decrypt(ChainDecryptor& decryptor, const Bytes& ciphertext) {
  Bytes clear(ciphertext.size());
  EXPECT_TRUE(decryptor.decrypt(ciphertext.data(), clear.data(), ciphertext.size()));
  return clear;
}

// A null decryptor is reported here and still returned, so each caller stops at its ASSERT_NE
// instead of dereferencing it.
std::unique_ptr<ChainDecryptor> decryptorFor(const std::string& hashHex, des::Engine engine) {
  const FileKeys keys(hashFromHex(hashHex));
  auto decryptor = ChainDecryptor::create(keys, engine);
  if (!decryptor) {
    ADD_FAILURE() << "the crypto library could not set the cipher up";
  }
  return decryptor;
}

// The decryption of a pass on each engine: OpenSSL's and every bitsliced variant of the source.
class ChainDecryption : public ::testing::TestWithParam<std::string> {
protected:
  // GTEST_SKIP in SetUp skips the test body, so engine_ is always set whenever a test body runs.
  void SetUp() override {
    engine_ = des::findEngine(GetParam());
    if (!engine_) {
      GTEST_SKIP() << "this build or processor cannot run " << GetParam();
    }
  }
  std::unique_ptr<ChainDecryptor> decryptorFor(const std::string& hashHex) const {
    return tarvik::decryptorFor(hashHex, *engine_);
  }

private:
  std::optional<des::Engine> engine_;
};

TEST_P(ChainDecryption, DecryptsATwoChunkChainAsTheOpensslToolEncryptedIt) {
  const auto decryptor = decryptorFor(kAbcSha1);
  ASSERT_NE(decryptor, nullptr);
  EXPECT_EQ(toHex(decrypt(*decryptor, fromHex(kAbcTwoChunkCiphertext))),
            toHex(makeCountingBytes(128)));
}

TEST_P(ChainDecryption, CarriesTheChainFromChunkToChunk) {
  const auto decryptor = decryptorFor(kAbcSha1);
  ASSERT_NE(decryptor, nullptr);
  const Bytes ciphertext = fromHex(kAbcTwoChunkCiphertext);
  // Both halves go through one decryptor in separate calls. The second half decrypts correctly
  // only if the first call's last ciphertext block is kept as the chain for the next call.
  const Bytes first = decrypt(*decryptor, Bytes(ciphertext.begin(), ciphertext.begin() + 64));
  const Bytes second = decrypt(*decryptor, Bytes(ciphertext.begin() + 64, ciphertext.end()));
  EXPECT_EQ(toHex(first), toHex(makeCountingBytes(64)));
  EXPECT_EQ(toHex(second), toHex(makeCountingBytes(64, 64)));
}

TEST_P(ChainDecryption, StartsEveryPassAfreshAtTheIvCutFromTheHash) {
  const Bytes ciphertext = fromHex(kAbcTwoChunkCiphertext);
  // Each pass makes a new decryptor, and both passes must give the same clear bytes, so no chain
  // state carries over from one instance to the next.
  for (int pass = 0; pass < 2; ++pass) {
    const auto decryptor = decryptorFor(kAbcSha1);
    ASSERT_NE(decryptor, nullptr);
    EXPECT_EQ(toHex(decrypt(*decryptor, ciphertext)), toHex(makeCountingBytes(128)));
  }
}

TEST_P(ChainDecryption, DecryptsInPlace) {
  const auto decryptor = decryptorFor(kAbcSha1);
  ASSERT_NE(decryptor, nullptr);
  Bytes data = fromHex(kAbcTwoChunkCiphertext);
  // Input and output are the same buffer. The decryptor must therefore still chain on each
  // ciphertext block after its clear bytes have overwritten it.
  ASSERT_TRUE(decryptor->decrypt(data.data(), data.data(), data.size()));
  EXPECT_EQ(toHex(data), toHex(makeCountingBytes(128)));
}

// create must not refuse the keys derived from kWeakKeyHash, and they must decrypt
// kWeakKeyCiphertext to 64 counting bytes.
TEST_P(ChainDecryption, AcceptsAWeakKeyAsK1) {
  const auto decryptor = decryptorFor(kWeakKeyHash);
  ASSERT_NE(decryptor, nullptr);
  EXPECT_EQ(toHex(decrypt(*decryptor, fromHex(kWeakKeyCiphertext))), toHex(makeCountingBytes(64)));
}

// One instance per engine name: "openssl" followed by the comma-separated names in
// TARVIK_DES_VARIANTS. Each name also serves as the instance's test-name suffix.
INSTANTIATE_TEST_SUITE_P(Engines, ChainDecryption,
                         ::testing::ValuesIn(splitAtCommas("openssl," TARVIK_DES_VARIANTS)),
                         [](const auto& testInfo) { return testInfo.param; });

}  // namespace
}  // namespace tarvik
