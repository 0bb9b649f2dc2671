#pragma once

#include <cstddef>
#include <memory>

#include <openssl/evp.h>

#include "protected/hash_text.h"

namespace tarvik {

/// The SHA-1 or SHA-512 digest of the clear content, taken as it streams past.
class ContentDigest {
public:
  /// Returns nullptr when the crypto library cannot set the digest up.
  [[nodiscard]] static std::unique_ptr<ContentDigest> start(DigestKind kind);

  /// False when the crypto library fails.
  [[nodiscard]] bool update(const unsigned char* data, std::size_t size);

  /// Sets `digest` to the digest of everything updated; the digest is finished afterwards. False
  /// when the crypto library fails.
  [[nodiscard]] bool finish(HashBytes& digest);

private:
  using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
  explicit ContentDigest(Context context);
  Context context_;
};

/// True when `a` and `b` hold the same number of bytes and every one of them is equal. The time
/// it takes depends on the sizes alone: the expected digest is the key.
[[nodiscard]] bool digestsMatch(const HashBytes& a, const HashBytes& b);

}  // namespace tarvik
