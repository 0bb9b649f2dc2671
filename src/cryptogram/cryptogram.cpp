/*
 * Turns up to 16 bytes of text into one AES-128 ECB block under a key picked from a built-in
 * string, then into Base64. buildCryptogram fits the text to one block, encrypts it with OpenSSL,
 * wipes the key and plaintext either way, and then encodes. Any library failure gives nullopt.
 */
#include "cryptogram/cryptogram.h"

#include <algorithm>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "cryptogram/ebcdic.h"

namespace tarvik {
namespace {

constexpr std::size_t kBlockSize = 16;
using Block = std::array<unsigned char, kBlockSize>;

Block makePlaintextBlock(std::string_view text, TextEncoding encoding) {
  Block block{};
  // Longer text is cut to 16 bytes. For "abc", bytes 0 to 2 are set and the other 13 stay zero.
  const std::size_t length = std::min(text.size(), kBlockSize);
  for (std::size_t i = 0; i < length; ++i) {
    block[i] =
        encoding == TextEncoding::Ebcdic ? toEbcdic(text[i]) : static_cast<unsigned char>(text[i]);
  }
  return block;
}

/// One AES-128 block encryption, no chaining; false when the library refuses.
bool encryptBlock(const Block& key, const Block& plaintext, Block& ciphertext) {
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int written = 0;
  // With padding off, one full block gives exactly 16 bytes from the update alone. The unique_ptr
  // frees the context on every return.
  return context &&
         EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
         EVP_EncryptUpdate(context.get(), ciphertext.data(), &written, plaintext.data(),
                           static_cast<int>(plaintext.size())) == 1 &&
         written == static_cast<int>(ciphertext.size());
}

/// The Base64 of one block: 24 characters. False when the library refuses.
bool encodeBase64(const Block& data, std::string& text) {
  // Base64 of 16 bytes is 24 characters, and EVP_EncodeBlock adds a terminating NUL, so 21 + 4 =
  // 25 bytes fit. A length of 25 or more counts as failure.
  char encoded[4 * kBlockSize / 3 + 4];
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded), data.data(),
                                     static_cast<int>(data.size()));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof encoded) {
    return false;
  }
  text.assign(encoded, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

const char* const kBuiltInKey = "Qw7Rt3uP#Lk9Zs!Ex2Vn^Hb5Mj&Tc8Yg";

std::array<unsigned char, 16> pickCryptogramKey() {
  std::array<unsigned char, 16> key{};
  // Positions 8, 10, ..., 22 fill key bytes 0 to 7.
  for (std::size_t position = 8, i = 0; position < 24; position += 2, ++i) {
    key[i] = static_cast<unsigned char>(kBuiltInKey[position]);
  }
  return key;
}

std::optional<std::string> buildCryptogram(std::string_view text, TextEncoding encoding) {
  if (text.empty()) {
    return std::string();
  }
  Block key = pickCryptogramKey();
  Block plaintext = makePlaintextBlock(text, encoding);
  Block ciphertext{};
  const bool encrypted = encryptBlock(key, plaintext, ciphertext);
  // Both buffers are wiped before the result is checked, so the failure path clears them too.
  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(plaintext.data(), plaintext.size());
  std::string cryptogram;
  if (!encrypted || !encodeBase64(ciphertext, cryptogram)) {
    return std::nullopt;
  }
  return cryptogram;
}

}  // namespace tarvik
