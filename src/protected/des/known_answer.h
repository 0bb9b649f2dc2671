#pragma once
// The known-answer check behind `passesKnownAnswer`, open to the tests so that they can show it
// refusing a wrong digest.

#include <array>

#include "protected/des/engine.h"

namespace tarvik::des {

using Sha256Digest = std::array<unsigned char, 32>;

/// SHA-256 of the 1,100 plaintext blocks of the known-answer chain, made once with
///   python3 -c 'import sys
///   x = 0x2545F491
///   for i in range(8800):
///       x = (x * 1103515245 + 12345) % 2**32
///       sys.stdout.buffer.write(bytes([x >> 24]))' |
///   openssl enc -d -des-ede-cbc -nopad -K 133457799bbcdff10e329232ea6d0d73 -iv a1b2c3d4e5f60718 |
///   sha256sum
constexpr Sha256Digest kKnownAnswerDigest = {
    0x1e, 0xd3, 0x29, 0x63, 0x5c, 0x83, 0xcc, 0x8f, 0xf4, 0x02, 0x42, 0x2b, 0xed, 0x1e, 0x41, 0xae,
    0xe6, 0xc6, 0x10, 0xf4, 0x50, 0xf2, 0xe9, 0xf1, 0xc1, 0x63, 0x73, 0xd7, 0xb2, 0xca, 0xda, 0xeb};

/// Decrypts the known-answer chain (the ciphertext that command generates, under its keys and
/// IV) with `variant`: true when the SHA-256 of the result is `expected`. False when the variant
/// cannot run here or the digest cannot be computed.
bool decryptsKnownAnswerTo(Variant variant, const Sha256Digest& expected);

}  // namespace tarvik::des
