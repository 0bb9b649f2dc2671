/*
 * Decrypts two-key triple-DES CBC through EVP with padding off, giving nothing for wrong key or IV
 * sizes or any failing EVP step; the unique_ptrs free the cipher and context on every path.
 */
#include "support/openssl_des.h"

#include <climits>
#include <memory>

#include <openssl/evp.h>

namespace tarvik::testing {

std::optional<Bytes> decryptWithOpenssl(const Bytes& key, const Bytes& iv,
                                        const Bytes& ciphertext) {
  const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
      EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr), &EVP_CIPHER_free);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!cipher || !context || key.size() != 16 || iv.size() != 8 || ciphertext.size() > INT_MAX ||
      EVP_DecryptInit_ex2(context.get(), cipher.get(), key.data(), iv.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
    return std::nullopt;
  }
  // Eight spare bytes leave room for a block Update may hold back until Final; the excess is
  // trimmed below.
  Bytes clear(ciphertext.size() + 8);
  int written = 0;
  int finalWritten = 0;
  // With padding off, all input must come out as output, so the sum of both counts must equal the
  // input length.
  if (EVP_DecryptUpdate(context.get(), clear.data(), &written, ciphertext.data(),
                        static_cast<int>(ciphertext.size())) != 1 ||
      EVP_DecryptFinal_ex(context.get(), clear.data() + written, &finalWritten) != 1 ||
      static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten) !=
          ciphertext.size()) {
    return std::nullopt;
  }
  clear.resize(ciphertext.size());
  return clear;
}

}  // namespace tarvik::testing
