#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <openssl/evp.h>

namespace tarvik {

/// SHA-1 for a 40-character hash text, SHA-512 for a 128-character one.
class ContentDigest {
public:
  /// Returns nullptr when the crypto library cannot set the digest up.
  static std::unique_ptr<ContentDigest> start(std::size_t hashTextLength);

  /// False when the crypto library fails.
  [[nodiscard]] bool update(const unsigned char* data, std::size_t size);

  /// Sets `text` to the digest as upper-case hexadecimal text; the digest is finished afterwards.
  /// False when the crypto library fails.
  [[nodiscard]] bool finishHex(std::string& text);

private:
  using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
  explicit ContentDigest(Context context);
  Context context_;
};

}  // namespace tarvik
