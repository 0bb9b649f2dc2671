// Preloaded into the program under test: the crypto library's SHA-1 update fails at the call that
// TARVIK_TEST_FAILING_SHA1_UPDATE numbers (from 1), as a library that breaks mid-stream would.
// Other digests (the engine's self-test takes SHA-256) go through untouched.
#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/obj_mac.h>

namespace {

long failingCall() {
  const char* number = std::getenv("TARVIK_TEST_FAILING_SHA1_UPDATE");
  return number == nullptr ? 0 : std::strtol(number, nullptr, 10);
}

}  // namespace

extern "C" {

int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, std::size_t size) {
  static long calls = 0;
  const EVP_MD* digest = EVP_MD_CTX_get0_md(context);
  if (digest != nullptr && EVP_MD_get_type(digest) == NID_sha1 && ++calls == failingCall()) {
    return 0;
  }
  using Update = int (*)(EVP_MD_CTX*, const void*, std::size_t);
  static const auto real = reinterpret_cast<Update>(dlsym(RTLD_NEXT, "EVP_DigestUpdate"));
  return real(context, data, size);
}

}  // extern "C"
