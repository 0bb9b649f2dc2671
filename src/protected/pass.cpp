/*
 * Holds the steps that the passes over a protected file share. openProtectedFile decodes the hash
 * and opens the file, checkProtectedHeader reads the magic, and verifyBody walks the body, digests
 * the clear bytes and compares the result with the hash text. Each step prints its own failure
 * line, so a caller only has to stop on a false, null or non-Verified result.
 */
#include "protected/pass.h"

#include "console/console.h"

namespace tarvik {

std::unique_ptr<platform::InputFile> openProtectedFile(const std::string& inputName,
                                                       const std::string& hashText,
                                                       HashBytes& hash) {
  if (!decodeHashText(hashText, hash)) {
    printFailureLine("Invalid hash value");
    return nullptr;
  }
  auto input = platform::InputFile::open(inputName);
  if (!input) {
    printFailureLine("Cannot open input file ", inputName);
  }
  return input;
}

bool checkProtectedHeader(platform::InputFile& input, const std::string& inputName) {
  switch (readProtectedHeader(input)) {
    case HeaderResult::Valid:
      return true;
    case HeaderResult::NotProtected:
      printFailureLine("Invalid file: not encrypted by Tarvik");
      return false;
    // A read error leaves the switch and reaches the shared report below it.
    case HeaderResult::ReadError:
      break;
  }
  reportReadError(inputName);
  return false;
}

namespace {

// What the walk found, with the digest's own failure told apart from a consumer that stopped.
BodyCheck judgeWalk(WalkResult walk, bool digested, const std::string& inputName) {
  switch (walk) {
    case WalkResult::Complete:
      return BodyCheck::Verified;
    case WalkResult::Stopped:
      if (digested) {
        return BodyCheck::ConsumerStopped;
      }
      break;
    case WalkResult::ReadError:
      reportReadError(inputName);
      return BodyCheck::Refused;
    case WalkResult::DecryptionFailed:
      break;
  }
  printCryptoLibraryFailure();
  return BodyCheck::Refused;
}

}  // namespace

BodyCheck verifyBody(platform::InputFile& input, const std::string& inputName,
                     const std::string& hashText, const HashBytes& hash,
                     const ClearBytesConsumer& consume) {
  const auto digest = ContentDigest::start(hashText.size());
  const FileKeys keys(hash);
  // No decryptor is made when the digest could not start, so one check and one failure line cover
  // both.
  const auto decryptor = digest ? ChainDecryptor::create(keys) : nullptr;
  if (!decryptor) {
    printCryptoLibraryFailure();
    return BodyCheck::Refused;
  }
  // The callback sets this on each update, so that judgeWalk can then tell a digest that failed
  // from a consumer that stopped the walk.
  bool digested = true;
  const WalkResult walk =
      walkChunks(input, *decryptor,
                 [&digest, &digested, &consume](const unsigned char* data, std::size_t size) {
                   digested = digest->update(data, size);
                   return digested && consume(data, size);
                 });
  const BodyCheck check = judgeWalk(walk, digested, inputName);
  if (check != BodyCheck::Verified) {
    return check;
  }
  std::string digestText;
  if (!digest->finishHex(digestText)) {
    printCryptoLibraryFailure();
    return BodyCheck::Refused;
  }
  // The hash text is accepted in either case, since it is upper-cased before it is compared with
  // the digest's text.
  if (digestText != toUpperAscii(hashText)) {
    printFailureLine("Error: Hash mismatch");
    return BodyCheck::Refused;
  }
  return BodyCheck::Verified;
}

void reportReadError(const std::string& inputName) {
  printFailureLine("Error reading input file ", inputName);
}

}  // namespace tarvik
