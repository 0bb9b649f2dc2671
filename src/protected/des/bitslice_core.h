#pragma once
// Bitsliced two-key triple-DES CBC decryption, shared by every lane width.
//
// Include this only from a variant's own file, with `Ops` defined in an unnamed namespace there:
// every function below is then instantiated with internal linkage, once per instruction set,
// and the linker can never keep code built for one set where another was meant to run.
//
// `Ops` provides:
//   using Lane;                                    &, |, ^ and ~ act on every bit
//   static constexpr std::size_t kWords;           64-bit words in one lane
//   static Lane load(const std::uint64_t* words);  `words` aligned to the lane
//   static void store(std::uint64_t* words, Lane lane);
//   static Lane broadcast(std::uint64_t word);
//   template <int N> static Lane shiftLeft(Lane);  each 64-bit word on its own, by N
//   template <int N> static Lane shiftRight(Lane);
//
// A batch is 64 x kWords blocks. Block b is bit 63 - b % 64 of 64-bit word b / 64 of every lane;
// lane i of a bit-plane array holds bit i + 1 of DES (bit 1 the most significant of the first
// byte).

#include <cstddef>
#include <cstdint>

#include <openssl/crypto.h>

#include "protected/des/des_tables.h"
#include "protected/des/sbox_circuits.h"

namespace tarvik::des {

template <typename Ops>
class BitslicedCbc {
public:
  using Lane = typename Ops::Lane;
  static constexpr std::size_t kBatchBlocks = 64 * Ops::kWords;

  /// See `DecryptBlocksFunction`. The working buffers live on the stack, one batch whatever the
  /// length, and are wiped before returning.
  static void decryptBlocks(const std::uint64_t* roundKeys, std::uint64_t& chain,
                            const unsigned char* in, unsigned char* out, std::size_t blockCount) {
    Batch batch;
    while (blockCount > 0) {
      const std::size_t count = blockCount < kBatchBlocks ? blockCount : kBatchBlocks;
      decryptBatch(batch, roundKeys, chain, in, out, count);
      in += kBlockSize * count;
      out += kBlockSize * count;
      blockCount -= count;
    }
    OPENSSL_cleanse(&batch, sizeof batch);
  }

private:
  static constexpr std::size_t kBlockSize = 8;
  static constexpr std::size_t kHalf = 32;
  static constexpr std::size_t kRoundKeyBits = tables::kSubkeyBits;
  static constexpr std::size_t kDesKeyWords = tables::kRounds * kRoundKeyBits;

  struct Batch {
    Lane planes[64];  // bit planes in block order, then after the final permutation
    Lane state[64];   // the two halves the rounds work on
    alignas(64) std::uint64_t words[kBatchBlocks];  // blocks in the order of the transposition
    std::uint64_t ciphertext[kBatchBlocks];         // blocks in file order, for the chaining
  };

  static void decryptBatch(Batch& batch, const std::uint64_t* roundKeys, std::uint64_t& chain,
                           const unsigned char* in, unsigned char* out, std::size_t count) {
    gatherBlocks(batch, in, count);
    loadPlanes(batch);
    permuteInitial(batch);
    runTripleDes(batch.state, roundKeys);
    permuteFinal(batch);
    storePlanes(batch);
    scatterBlocks(batch, chain, out, count);
  }

  static std::size_t slotOf(std::size_t block) { return block % 64 * Ops::kWords + block / 64; }

  static std::uint64_t loadWord(const unsigned char* bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      word = word << 8U | bytes[i];
    }
    return word;
  }

  static void storeWord(std::uint64_t word, unsigned char* bytes) {
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      bytes[i] = static_cast<unsigned char>(word >> (56U - 8U * i));
    }
  }

  /// Reads the whole batch before anything is written, so that `out` may be `in`.
  static void gatherBlocks(Batch& batch, const unsigned char* in, std::size_t count) {
    for (std::size_t block = 0; block < count; ++block) {
      const std::uint64_t word = loadWord(in + kBlockSize * block);
      batch.ciphertext[block] = word;
      batch.words[slotOf(block)] = word;
    }
    for (std::size_t block = count; block < kBatchBlocks; ++block) {
      batch.words[slotOf(block)] = 0;
    }
  }

  static void scatterBlocks(const Batch& batch, std::uint64_t& chain, unsigned char* out,
                            std::size_t count) {
    std::uint64_t previous = chain;
    for (std::size_t block = 0; block < count; ++block) {
      storeWord(batch.words[slotOf(block)] ^ previous, out + kBlockSize * block);
      previous = batch.ciphertext[block];
    }
    chain = previous;
  }

  /// Swaps, in every 2J x 2J tile of the 64 x 64 bit matrix held in each word of the lanes, the
  /// top-right and bottom-left J x J quarters (column 0 the most significant bit).
  template <int J>
  static void swapQuarters(Lane* rows, std::uint64_t rightColumns) {
    const Lane mask = Ops::broadcast(rightColumns);
    for (std::size_t tile = 0; tile < 64; tile += 2 * J) {
      for (std::size_t row = tile; row < tile + J; ++row) {
        const Lane t = (rows[row] ^ Ops::template shiftRight<J>(rows[row + J])) & mask;
        rows[row] = rows[row] ^ t;
        rows[row + J] = rows[row + J] ^ Ops::template shiftLeft<J>(t);
      }
    }
  }

  /// Transposes the 64 x 64 bit matrix in each 64-bit word of the lanes; its own inverse.
  static void transpose(Lane* rows) {
    swapQuarters<32>(rows, 0x00000000FFFFFFFFU);
    swapQuarters<16>(rows, 0x0000FFFF0000FFFFU);
    swapQuarters<8>(rows, 0x00FF00FF00FF00FFU);
    swapQuarters<4>(rows, 0x0F0F0F0F0F0F0F0FU);
    swapQuarters<2>(rows, 0x3333333333333333U);
    swapQuarters<1>(rows, 0x5555555555555555U);
  }

  static void loadPlanes(Batch& batch) {
    for (std::size_t row = 0; row < 64; ++row) {
      batch.planes[row] = Ops::load(batch.words + row * Ops::kWords);
    }
    transpose(batch.planes);
  }

  static void storePlanes(Batch& batch) {
    transpose(batch.planes);
    for (std::size_t row = 0; row < 64; ++row) {
      Ops::store(batch.words + row * Ops::kWords, batch.planes[row]);
    }
  }

  /// Done once a batch: the final and initial permutations between the three DES operations
  /// cancel out.
  static void permuteInitial(Batch& batch) {
    for (std::size_t bit = 0; bit < 64; ++bit) {
      batch.state[bit] = batch.planes[tables::kInitialIndex.at[bit]];
    }
  }

  /// The last operation leaves R16 L16 in the order the final permutation reads them.
  static void permuteFinal(Batch& batch) {
    for (std::size_t bit = 0; bit < 64; ++bit) {
      batch.planes[bit] = batch.state[(tables::kFinalIndex.at[bit] + kHalf) % 64];
    }
  }

  /// D under K1, E under K2, D under K1, each taking the halves as the one before left them.
  static void runTripleDes(Lane* state, const std::uint64_t* roundKeys) {
    Lane* left = state;
    Lane* right = state + kHalf;
    runDes(left, right, roundKeys);
    runDes(right, left, roundKeys + kDesKeyWords);
    runDes(left, right, roundKeys + 2 * kDesKeyWords);
  }

  /// Sixteen rounds without swapping the halves: they take turns instead.
  static void runDes(Lane* left, Lane* right, const std::uint64_t* roundKeys) {
    for (std::size_t round = 0; round < tables::kRounds; round += 2) {
      runRound(left, right, roundKeys + round * kRoundKeyBits);
      runRound(right, left, roundKeys + (round + 1) * kRoundKeyBits);
    }
  }

  /// left ^= f(right, key).
  static void runRound(Lane* left, const Lane* right, const std::uint64_t* key) {
    mixSbox<0, sbox1<Lane>>(left, right, key);
    mixSbox<1, sbox2<Lane>>(left, right, key);
    mixSbox<2, sbox3<Lane>>(left, right, key);
    mixSbox<3, sbox4<Lane>>(left, right, key);
    mixSbox<4, sbox5<Lane>>(left, right, key);
    mixSbox<5, sbox6<Lane>>(left, right, key);
    mixSbox<6, sbox7<Lane>>(left, right, key);
    mixSbox<7, sbox8<Lane>>(left, right, key);
  }

  using Sbox = void (*)(Lane, Lane, Lane, Lane, Lane, Lane, Lane&, Lane&, Lane&, Lane&);

  /// XORs S-box `S`'s share of f(right, key) into `left`.
  template <std::size_t S, Sbox sbox>
  static void mixSbox(Lane* left, const Lane* right, const std::uint64_t* key) {
    constexpr std::size_t in = 6 * S;
    constexpr std::size_t out = 4 * S;
    const auto& expand = tables::kExpansionIndex.at;
    const auto& target = tables::kSboxOutputTarget.at;
    Lane o1;
    Lane o2;
    Lane o3;
    Lane o4;
    sbox(right[expand[in]] ^ Ops::broadcast(key[in]),
         right[expand[in + 1]] ^ Ops::broadcast(key[in + 1]),
         right[expand[in + 2]] ^ Ops::broadcast(key[in + 2]),
         right[expand[in + 3]] ^ Ops::broadcast(key[in + 3]),
         right[expand[in + 4]] ^ Ops::broadcast(key[in + 4]),
         right[expand[in + 5]] ^ Ops::broadcast(key[in + 5]), o1, o2, o3, o4);
    left[target[out]] ^= o1;
    left[target[out + 1]] ^= o2;
    left[target[out + 2]] ^= o3;
    left[target[out + 3]] ^= o4;
  }
};

}  // namespace tarvik::des
