/*
 * Reads a protected file: first the 8-byte magic, then the body through one reused buffer. Each
 * read's whole chunks are decrypted in place, and every read goes to the digest and then to the
 * consumer.
 */
#include "protected/protected_file.h"

#include <algorithm>
#include <vector>

#include <openssl/crypto.h>

namespace tarvik {

HeaderResult readProtectedHeader(platform::InputFile& file) {
  std::array<unsigned char, kProtectedFileMagic.size()> header{};
  std::size_t count = 0;
  if (!file.readFully(header.data(), header.size(), count)) {
    return HeaderResult::ReadError;
  }
  // A file shorter than the magic reads without error but fills fewer bytes, so it is reported as
  // not protected rather than as a read error.
  return count == header.size() && header == kProtectedFileMagic ? HeaderResult::Valid
                                                                 : HeaderResult::NotProtected;
}

WalkResult walkChunks(platform::InputFile& file, ChainDecryptor& decryptor, ContentDigest& digest,
                      const ClearBytesConsumer& consume) {
  std::vector<unsigned char> buffer(kReadBufferSize);
  WalkResult result = WalkResult::Complete;
  for (;;) {
    std::size_t count = 0;
    if (!file.readFully(buffer.data(), buffer.size(), count)) {
      result = WalkResult::ReadError;
      break;
    }
    // A read of 100 bytes decrypts 64 of them and leaves the last 36 as stored, as the clear tail.
    const std::size_t wholeChunks = count - count % kChunkSize;
    if (!decryptor.decrypt(buffer.data(), buffer.data(), wholeChunks)) {
      result = WalkResult::DecryptionFailed;
      break;
    }
    if (count > 0 && !digest.update(buffer.data(), count)) {
      result = WalkResult::DigestFailed;
      break;
    }
    if (count > 0 && !consume(buffer.data(), count)) {
      result = WalkResult::ConsumerStopped;
      break;
    }
    if (count < buffer.size()) {
      break;  // the end of the file: what this read returned past the whole chunks was the tail
    }
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return result;
}

}  // namespace tarvik
