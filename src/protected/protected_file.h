#pragma once
// A protected file: the 8-byte magic, then the body. The body holds the clear content's whole
// 64-byte chunks encrypted as one CBC chain, followed by the last 0 to 63 bytes in the clear.

#include <array>
#include <cstddef>
#include <functional>

#include "platform/platform.h"
#include "protected/chain_decryptor.h"
#include "protected/digest.h"

namespace tarvik {

constexpr std::array<unsigned char, 8> kProtectedFileMagic = {'*', 'P', 'A', '-',
                                                              'D', 'S', 'S', '*'};

/// The unit of encryption of the body: 8 DES blocks. Only whole chunks are encrypted; the last
/// 0 to 63 bytes of the content are stored as they are.
constexpr std::size_t kChunkSize = 64;

/// The body is read through one buffer of this many bytes, a whole number of chunks, so that
/// only the last read of a file can end in a tail. Many chunks a read: one read call and one
/// cipher call per chunk would cost more than the decryption itself on a fast disk; a buffer
/// past the processor's second-level cache costs more than the calls it saves
/// (doc/benchmark.md has the sizes measured).
constexpr std::size_t kReadBufferSize = 4096 * kChunkSize;

enum class HeaderResult { Valid, NotProtected, ReadError };

/// Reads the first 8 bytes of `file` and checks them against the magic.
[[nodiscard]] HeaderResult readProtectedHeader(platform::InputFile& file);

/// How a walk of the body ended: at its end, or at the first step that failed.
enum class WalkResult { Complete, ReadError, DecryptionFailed, DigestFailed, ConsumerStopped };

/// Receives clear bytes in file order; returns false to stop the walk.
using ClearBytesConsumer = std::function<bool(const unsigned char* data, std::size_t size)>;

/// Reads the body of `file` (its header already read) to its end and hands the clear content,
/// every whole chunk decrypted by `decryptor` and then the tail exactly as stored, to `digest`
/// and then to `consume`, in file order. The body is streamed through one fixed buffer, which is
/// wiped at the end.
[[nodiscard]] WalkResult walkChunks(platform::InputFile& file, ChainDecryptor& decryptor,
                                    ContentDigest& digest, const ClearBytesConsumer& consume);

}  // namespace tarvik
