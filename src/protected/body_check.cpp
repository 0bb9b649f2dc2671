/*
 * Checks a protected file's body against its content hash. One digest of the hash's kind and one
 * decryption chain keyed from the hash bytes are fed through `walkChunks`, whose outcome maps onto
 * `BodyCheck`, and the finished digest is compared last.
 */
#include "protected/body_check.h"

#include "protected/digest.h"
#include "protected/file_keys.h"

namespace tarvik {

BodyCheck verifyBody(platform::InputFile& input, const ContentHash& hash, des::Engine engine,
                     const ClearBytesConsumer& consume) {
  const auto digest = ContentDigest::start(hash.kind);
  const FileKeys keys(hash.bytes);
  // A digest that fails to start leaves the decryptor null as well, so both failures end in
  // CryptoFailure.
  const auto decryptor = digest ? ChainDecryptor::create(keys, engine) : nullptr;
  if (!decryptor) {
    return BodyCheck::CryptoFailure;
  }
  switch (walkChunks(input, *decryptor, *digest, consume)) {
    case WalkResult::Complete:
      break;
    case WalkResult::ReadError:
      return BodyCheck::ReadError;
    case WalkResult::DecryptionFailed:
    case WalkResult::DigestFailed:
      return BodyCheck::CryptoFailure;
    case WalkResult::ConsumerStopped:
      return BodyCheck::WriteFailed;
  }
  HashBytes actual;
  if (!digest->finish(actual)) {
    return BodyCheck::CryptoFailure;
  }
  return digestsMatch(actual, hash.bytes) ? BodyCheck::Verified : BodyCheck::Mismatch;
}

}  // namespace tarvik
