#pragma once
// Bitsliced two-key triple-DES CBC decryption, shared by every lane width.
//
// Include this only from a variant's own file, with `Ops` defined in an unnamed namespace there:
// every function below is then instantiated with internal linkage, once per instruction set,
// and the linker can never keep code built for one set where another was meant to run. For the
// same reason each lane type is used by one file only.
//
// `Ops` provides:
//   using Lane;                                    &, |, ^ and ~ act on every bit
//   static constexpr std::size_t kWords;           64-bit words in one lane
//   static constexpr std::size_t kBitOfColumn;     see below
//   static Lane loadRow(const unsigned char* bytes);   kWords blocks, no alignment asked
//   static void storeRow(unsigned char* bytes, Lane lane);
//   static Lane broadcast(std::uint64_t word);
//   static Lane broadcastAt(const std::uint64_t* word);
//   template <int N> static Lane shiftLeft(Lane);  each 64-bit word on its own, by N
//   template <int N> static Lane shiftRight(Lane);
//   static constexpr int kSmallestShuffle;         columns move by shifts below this many
//   template <int N> static void shuffleColumns(Lane& x, Lane& y);  see swapColumns, N >= that
//   static constexpr CircuitKind kCircuits;        the S-box circuits to run, and with them
//   static Lane select(Lane off, Lane on, Lane selector);     for BitSelect
//   template <unsigned T> static Lane lut3(Lane x, Lane y, Lane z);   for Lut3
//                                                  (as ReferenceGates computes them)
//   static constexpr bool kFlipsBitSquares;        whether it has the next, one instruction
//   static Lane flipBitSquares(Lane);              each word's 8 x 8 square of bits (column
//                                                  8 * i + b) reflected about its
//                                                  anti-diagonal, to column 8 * (7 - b) + 7 - i
//
// A batch is 64 rows of kWords consecutive blocks: word g of row j is block kWords * j + g, and
// DES bit d of the block (0-based, bit 0 the most significant bit of the first byte) is column
// d ^ kBitOfColumn of the word, column 0 being its most significant bit. Transposing each 64 x 64
// bit matrix of words turns column c into bit plane c, which holds that bit of every block.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include <openssl/crypto.h>

#include "des/des_tables.h"
#include "des/sbox_circuits.h"
#include "des/variants.h"

#if defined(__GNUC__)
#define TARVIK_DES_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TARVIK_DES_ALWAYS_INLINE inline
#endif

namespace tarvik::des {

/// The row named `name`, for that variant's own file to take its circuits from and check its
/// lanes against. Evaluated while compiling only; a file whose row the build lacks fails to
/// compile. (By name, not by entry point: a compiler may not compare the addresses of two
/// functions while compiling, as GCC does not with AddressSanitizer.)
constexpr const Variant& rowNamed(std::string_view name) {
  const Variant* row = kVariants.begin();
  while (name != row->name) {
    ++row;
  }
  return *row;
}

template <typename Ops>
class BitslicedCbc {
public:
  using Lane = typename Ops::Lane;
  static constexpr std::size_t kBatchBlocks = 64 * Ops::kWords;

  /// See `DecryptBlocks`: the working buffers, one batch whatever the length, are the
  /// caller's workspace.
  static void decryptBlocks(const std::uint64_t* roundKeys, unsigned char* chain, void* workspace,
                            const unsigned char* in, unsigned char* out, std::size_t blockCount) {
    static_assert(sizeof(Batch) <= kWorkspaceBytes);
    static_assert(alignof(Batch) <= kWorkspaceAlignment);
    Batch& batch = *new (workspace) Batch;  // trivial: nothing is initialised

    const std::size_t wholeBytes = (blockCount - blockCount % kBatchBlocks) * kBlockSize;
    for (std::size_t done = 0; done < wholeBytes; done += kBatchBytes) {
      if (done + kBatchBytes < wholeBytes) {
        prefetchBatch(in + done + kBatchBytes, out + done + kBatchBytes);
      }
      decryptBatch(batch, roundKeys, chain, in + done, out + done);
    }
    if (wholeBytes < blockCount * kBlockSize) {
      decryptPartialBatch(batch, roundKeys, chain, in + wholeBytes, out + wholeBytes,
                          blockCount * kBlockSize - wholeBytes);
    }
  }

private:
  static constexpr std::size_t kBlockSize = 8;
  static constexpr std::size_t kRowBytes = kBlockSize * Ops::kWords;
  static constexpr std::size_t kBatchBytes = kBlockSize * kBatchBlocks;
  static constexpr std::size_t kHalf = 32;
  static constexpr std::size_t kRoundKeyBits = tables::kSubkeyBits;
  static constexpr std::size_t kDesKeyWords = tables::kRounds * kRoundKeyBits;

  struct Batch {
    Lane rows[64];                      // rows of blocks between the two halves of a transposition
    Lane state[64];                     // bit planes: the halves L and R that the rounds work on
    unsigned char padded[kBatchBytes];  // a final partial batch, filled up with zeros
  };

  /// Asks for the next batch's input and output to be brought into the cache while this batch's
  /// rounds run: a batch's rounds take long enough to hide the memory's latency.
  static void prefetchBatch(const unsigned char* in, unsigned char* out) {
#if defined(__GNUC__)
    constexpr std::size_t kCacheLine = 64;
    for (std::size_t offset = 0; offset < kBatchBytes; offset += kCacheLine) {
      __builtin_prefetch(in + offset, 0);
      __builtin_prefetch(out + offset, 1);
    }
#else
    static_cast<void>(in);
    static_cast<void>(out);
#endif
  }

  /// Reads all of `in` before it writes `out`'s first byte, so that `out` may be `in`.
  static void decryptBatch(Batch& batch, const std::uint64_t* roundKeys, unsigned char* chain,
                           const unsigned char* in, unsigned char* out) {
    loadPlanes(batch, in);
    runTripleDes(batch.state, roundKeys);
    storePlanes(batch);
    chainRows(batch, chain, in, out);
  }

  static void decryptPartialBatch(Batch& batch, const std::uint64_t* roundKeys,
                                  unsigned char* chain, const unsigned char* in, unsigned char* out,
                                  std::size_t size) {
    std::memcpy(batch.padded, in, size);
    std::memset(batch.padded + size, 0, kBatchBytes - size);
    unsigned char lastCiphertext[kBlockSize];
    std::memcpy(lastCiphertext, in + size - kBlockSize, kBlockSize);
    decryptBatch(batch, roundKeys, chain, batch.padded, batch.padded);
    std::memcpy(out, batch.padded, size);
    std::memcpy(chain, lastCiphertext, kBlockSize);
  }

  /// XORs each decrypted row with the ciphertext blocks one block before it, last row first, so
  /// that when `out` is `in` no row overwrites ciphertext that a row still to come reads.
  static void chainRows(const Batch& batch, unsigned char* chain, const unsigned char* in,
                        unsigned char* out) {
    unsigned char firstPrevious[kRowBytes];
    std::memcpy(firstPrevious, chain, kBlockSize);
    std::memcpy(firstPrevious + kBlockSize, in, kRowBytes - kBlockSize);
    std::memcpy(chain, in + kBatchBytes - kBlockSize, kBlockSize);
    for (std::size_t row = 63; row > 0; --row) {
      const Lane previous = Ops::loadRow(in + row * kRowBytes - kBlockSize);
      Ops::storeRow(out + row * kRowBytes, batch.rows[row] ^ previous);
    }
    Ops::storeRow(out, batch.rows[0] ^ Ops::loadRow(firstPrevious));
    // The first chaining value of a chain is cut from the key material.
    OPENSSL_cleanse(firstPrevious, sizeof firstPrevious);
  }

  /// The columns a swap of `Shift` moves: the right `Shift` of every 2 * `Shift`.
  static constexpr std::uint64_t rightColumns(int shift) {
    std::uint64_t columns = 0;
    for (int column = 0; column < 64; ++column) {
      if (column % (2 * shift) >= shift) {
        columns |= std::uint64_t{1} << (63 - column);
      }
    }
    return columns;
  }

  /// Swaps the right `Shift` columns of every 2 * `Shift` of `x` with the left ones of `y`.
  template <int Shift>
  static void swapColumns(Lane& x, Lane& y) {
    if constexpr (Shift >= Ops::kSmallestShuffle) {
      Ops::template shuffleColumns<Shift>(x, y);
    } else {
      constexpr std::uint64_t kRight = rightColumns(Shift);
      const Lane t = (x ^ Ops::template shiftRight<Shift>(y)) & Ops::broadcast(kRight);
      x = x ^ t;
      y = y ^ Ops::template shiftLeft<Shift>(t);
    }
  }

  /// Swaps columns between each pair of rows (m, m + Stride) among eight.
  template <int Shift, std::size_t Stride>
  static void swapColumns(Lane* rows) {
    for (std::size_t m = 0; m < 8; ++m) {
      if ((m & Stride) == 0) {
        swapColumns<Shift>(rows[m], rows[m + Stride]);
      }
    }
  }

  /// Half of a 64 x 64 bit transposition, on eight rows held in registers: with `Shift` 32, rows
  /// r, r + 8, ..., r + 56 swap whole bytes; with `Shift` 4, rows 8q to 8q + 7 swap the bits
  /// within bytes. The two halves commute, and each is its own inverse.
  template <int Shift>
  static void transposeEight(Lane* rows) {
    swapColumns<Shift, 4>(rows);
    swapColumns<Shift / 2, 2>(rows);
    swapColumns<Shift / 4, 1>(rows);
  }

  /// The column that plane `m` of group `first` holds once `loadPlanes` has put the group
  /// through its second half. Without squares that are flipped, group `first` is planes
  /// 8 * first to 8 * first + 7, and the transposition is exact. With them, group `first` is the
  /// byte transposition of the rows first, first + 8, ..., first + 56 after each word's squares
  /// were flipped, and its plane m holds column 8 * first + 7 - m.
  static constexpr std::size_t columnOfPlane(std::size_t first, std::size_t m) {
    if constexpr (Ops::kFlipsBitSquares) {
      return 8 * first + 7 - m;
    } else {
      return 8 * first + m;
    }
  }

  /// Bit planes of the batch at `in`, put through the initial permutation into `state`.
  ///
  /// Where the lanes flip their words' 8 x 8 squares of bits in one instruction (GFNI), the
  /// transposition is a byte transposition of each eight consecutive rows, the flip of every
  /// square, and a byte transposition of each eight rows eight apart: the blocks of a batch then
  /// sit in other bit positions of the planes (row 8q + i at 8q + 7 - i), which `storePlanes`,
  /// the same steps backwards, puts back. Otherwise it is the exact transposition: bytes among
  /// eight rows eight apart, then the bits within bytes among eight consecutive rows.
  static void loadPlanes(Batch& batch, const unsigned char* in) {
    for (std::size_t first = 0; first < 8; ++first) {
      Lane rows[8];
      for (std::size_t m = 0; m < 8; ++m) {
        rows[m] = Ops::loadRow(in + rowOfFirstHalf(first, m) * kRowBytes);
      }
      transposeEight<32>(rows);
      for (std::size_t m = 0; m < 8; ++m) {
        batch.rows[rowOfFirstHalf(first, m)] = flipSquares(rows[m]);
      }
    }
    for (std::size_t first = 0; first < 8; ++first) {
      Lane planes[8];
      for (std::size_t m = 0; m < 8; ++m) {
        planes[m] = batch.rows[rowOfSecondHalf(first, m)];
      }
      transposeSecondHalf(planes);
      for (std::size_t m = 0; m < 8; ++m) {
        // The initial permutation moves DES bit d to bit FP(d) of L R.
        batch.state[tables::kFinalIndex.at[columnOfPlane(first, m) ^ Ops::kBitOfColumn]] =
            planes[m];
      }
    }
  }

  /// Rows of the decrypted batch, from R16 L16 through the final permutation, into `rows`.
  static void storePlanes(Batch& batch) {
    for (std::size_t first = 0; first < 8; ++first) {
      Lane planes[8];
      for (std::size_t m = 0; m < 8; ++m) {
        const std::size_t bit = columnOfPlane(first, m) ^ Ops::kBitOfColumn;
        planes[m] = batch.state[(tables::kFinalIndex.at[bit] + kHalf) % 64];
      }
      transposeSecondHalf(planes);
      for (std::size_t m = 0; m < 8; ++m) {
        batch.rows[rowOfSecondHalf(first, m)] = planes[m];
      }
    }
    for (std::size_t first = 0; first < 8; ++first) {
      Lane rows[8];
      for (std::size_t m = 0; m < 8; ++m) {
        rows[m] = flipSquares(batch.rows[rowOfFirstHalf(first, m)]);
      }
      transposeEight<32>(rows);
      for (std::size_t m = 0; m < 8; ++m) {
        batch.rows[rowOfFirstHalf(first, m)] = rows[m];
      }
    }
  }

  /// Row m of group `first` in the half of the transposition next to the rows of blocks: eight
  /// rows eight apart, or eight consecutive ones where the squares are flipped.
  static constexpr std::size_t rowOfFirstHalf(std::size_t first, std::size_t m) {
    return Ops::kFlipsBitSquares ? 8 * first + m : first + 8 * m;
  }

  /// Row m of group `first` in the half next to the planes.
  static constexpr std::size_t rowOfSecondHalf(std::size_t first, std::size_t m) {
    return Ops::kFlipsBitSquares ? first + 8 * m : 8 * first + m;
  }

  static void transposeSecondHalf(Lane* planes) {
    if constexpr (Ops::kFlipsBitSquares) {
      transposeEight<32>(planes);
    } else {
      transposeEight<4>(planes);
    }
  }

  static Lane flipSquares(Lane lane) {
    if constexpr (Ops::kFlipsBitSquares) {
      return Ops::flipBitSquares(lane);
    } else {
      return lane;
    }
  }

  /// D under K1, E under K2, D under K1, each taking the halves as the one before left them: the
  /// final and initial permutations between them cancel out.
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
    if constexpr (Ops::kCircuits == CircuitKind::Lut3) {
      mixSboxes<lut3Sbox1<Ops, Lane>, lut3Sbox2<Ops, Lane>, lut3Sbox3<Ops, Lane>,
                lut3Sbox4<Ops, Lane>, lut3Sbox5<Ops, Lane>, lut3Sbox6<Ops, Lane>,
                lut3Sbox7<Ops, Lane>, lut3Sbox8<Ops, Lane>>(left, right, key);
    } else if constexpr (Ops::kCircuits == CircuitKind::BitSelect) {
      mixSboxes<selectSbox1<Ops, Lane>, selectSbox2<Ops, Lane>, selectSbox3<Ops, Lane>,
                selectSbox4<Ops, Lane>, selectSbox5<Ops, Lane>, selectSbox6<Ops, Lane>,
                selectSbox7<Ops, Lane>, selectSbox8<Ops, Lane>>(left, right, key);
    } else {
      mixSboxes<sbox1<Lane>, sbox2<Lane>, sbox3<Lane>, sbox4<Lane>, sbox5<Lane>, sbox6<Lane>,
                sbox7<Lane>, sbox8<Lane>>(left, right, key);
    }
  }

  using Sbox = void (*)(Lane, Lane, Lane, Lane, Lane, Lane, Lane&, Lane&, Lane&, Lane&);

  template <Sbox S1, Sbox S2, Sbox S3, Sbox S4, Sbox S5, Sbox S6, Sbox S7, Sbox S8>
  static void mixSboxes(Lane* left, const Lane* right, const std::uint64_t* key) {
    mixSbox<0, S1>(left, right, key);
    mixSbox<1, S2>(left, right, key);
    mixSbox<2, S3>(left, right, key);
    mixSbox<3, S4>(left, right, key);
    mixSbox<4, S5>(left, right, key);
    mixSbox<5, S6>(left, right, key);
    mixSbox<6, S7>(left, right, key);
    mixSbox<7, S8>(left, right, key);
  }

  /// XORs S-box `S`'s share of f(right, key) into `left`. Always inlined where the compiler can
  /// be told: a round is then one function whose gates the compiler schedules together, which
  /// it stops doing on its own for lanes of two registers.
  template <std::size_t S, Sbox sbox>
  TARVIK_DES_ALWAYS_INLINE static void mixSbox(Lane* left, const Lane* right,
                                               const std::uint64_t* key) {
    constexpr std::size_t in = 6 * S;
    constexpr std::size_t out = 4 * S;
    const auto& expand = tables::kExpansionIndex.at;
    const auto& target = tables::kSboxOutputTarget.at;
    Lane o1;
    Lane o2;
    Lane o3;
    Lane o4;
    sbox(right[expand[in]] ^ Ops::broadcastAt(key + in),
         right[expand[in + 1]] ^ Ops::broadcastAt(key + in + 1),
         right[expand[in + 2]] ^ Ops::broadcastAt(key + in + 2),
         right[expand[in + 3]] ^ Ops::broadcastAt(key + in + 3),
         right[expand[in + 4]] ^ Ops::broadcastAt(key + in + 4),
         right[expand[in + 5]] ^ Ops::broadcastAt(key + in + 5), o1, o2, o3, o4);
    left[target[out]] ^= o1;
    left[target[out + 1]] ^= o2;
    left[target[out + 2]] ^= o3;
    left[target[out + 3]] ^= o4;
  }
};

}  // namespace tarvik::des
