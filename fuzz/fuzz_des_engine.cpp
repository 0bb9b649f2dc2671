// The bitsliced DES engine against OpenSSL's DES-EDE-CBC on the same chain, with every variant
// this processor runs: keys, chaining value, length and the point where the chain is split into
// two calls all come from the input. Any difference aborts.
//
// Input: K1 (8 bytes), K2 (8), chaining value (8), two bytes of length (blocks, up to 1,600: more
// than three batches of the widest variant), two bytes of split point, then ciphertext bytes,
// repeated as far as the length asks (zeros when there are none).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "des/internals.h"
#include "support/openssl_des.h"

namespace {

using tarvik::des::Block;
using tarvik::des::CbcDecryptor;
using tarvik::des::Engine;
using tarvik::testing::Bytes;

constexpr std::size_t kBlockSize = 8;
constexpr std::size_t kMaxBlocks = 1600;
constexpr std::size_t kHeaderSize = 3 * kBlockSize + 4;

struct Case {
  Block k1{};
  Block k2{};
  Block chain{};
  std::size_t blocks = 0;
  std::size_t split = 0;
  Bytes ciphertext;
};

Block takeBlock(const std::uint8_t* data) {
  Block block{};
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = data[i];
  }
  return block;
}

/// Two bytes, the first the most significant.
std::size_t readNumber(const std::uint8_t* data) {
  return static_cast<std::size_t>(data[0]) << 8U | data[1];
}

Case readCase(const std::uint8_t* data, std::size_t size) {
  Case parsed;
  parsed.k1 = takeBlock(data);
  parsed.k2 = takeBlock(data + kBlockSize);
  parsed.chain = takeBlock(data + 2 * kBlockSize);
  const std::size_t length = readNumber(data + 3 * kBlockSize);
  const std::size_t split = readNumber(data + 3 * kBlockSize + 2);
  parsed.blocks = length % (kMaxBlocks + 1);
  parsed.split = split % (parsed.blocks + 1);
  parsed.ciphertext.resize(parsed.blocks * kBlockSize);
  const std::size_t bodySize = size - kHeaderSize;
  for (std::size_t i = 0; bodySize > 0 && i < parsed.ciphertext.size(); ++i) {
    parsed.ciphertext[i] = data[kHeaderSize + i % bodySize];
  }
  return parsed;
}

Bytes decryptWithEngine(Engine engine, const Case& parsed) {
  Bytes clear(parsed.ciphertext.size());
  const auto decryptor = CbcDecryptor::create(engine, parsed.k1, parsed.k2, parsed.chain);
  if (!decryptor) {
    std::abort();
  }
  decryptor->decrypt(parsed.ciphertext.data(), clear.data(), parsed.split);
  const std::size_t done = parsed.split * kBlockSize;
  decryptor->decrypt(parsed.ciphertext.data() + done, clear.data() + done,
                     parsed.blocks - parsed.split);
  return clear;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) {
    return 0;
  }
  const Case parsed = readCase(data, size);
  Bytes key(parsed.k1.begin(), parsed.k1.end());
  key.insert(key.end(), parsed.k2.begin(), parsed.k2.end());
  const auto expected = tarvik::testing::decryptWithOpenssl(
      key, Bytes(parsed.chain.begin(), parsed.chain.end()), parsed.ciphertext);
  if (!expected) {
    std::abort();
  }
  for (const Engine engine : tarvik::des::runnableEngines()) {
    if (engine != Engine::openssl() && decryptWithEngine(engine, parsed) != *expected) {
      std::abort();
    }
  }
  return 0;
}
