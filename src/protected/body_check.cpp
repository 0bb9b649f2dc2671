#include "protected/body_check.h"

#include "protected/digest.h"
#include "protected/file_keys.h"

namespace tarvik {

BodyCheck verifyBody(platform::InputFile& input, const ContentHash& hash, des::Engine engine,
                     const ClearBytesConsumer& consume) {
  const auto digest = ContentDigest::start(hash.kind);
  const FileKeys keys(hash.bytes);
  const auto decryptor = digest ? ChainDecryptor::create(keys, engine) : nullptr;
  if (!decryptor) {
    return BodyCheck::CryptoFailure;
  }
  bool digested = true;
  const WalkResult walk =
      walkChunks(input, *decryptor,
                 [&digest, &digested, &consume](const unsigned char* data, std::size_t size) {
                   digested = digest->update(data, size);
                   return digested && consume(data, size);
                 });
  switch (walk) {
    case WalkResult::Complete:
      break;
    case WalkResult::ReadError:
      return BodyCheck::ReadError;
    case WalkResult::DecryptionFailed:
      return BodyCheck::CryptoFailure;
    case WalkResult::Stopped:
      return digested ? BodyCheck::WriteFailed : BodyCheck::CryptoFailure;
  }
  HashBytes actual;
  if (!digest->finish(actual)) {
    return BodyCheck::CryptoFailure;
  }
  return digestsMatch(actual, hash.bytes) ? BodyCheck::Verified : BodyCheck::Mismatch;
}

}  // namespace tarvik
