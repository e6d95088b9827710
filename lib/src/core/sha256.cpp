/*
 * Hashes bytes with SHA-256 through one OpenSSL digest context per object and writes digests as
 * hex.
 */
#include "core/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace clipmora {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  // A context that cannot be made or initialised is freed and thrown as std::bad_alloc, so every
  // object holds a usable context.
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context_);
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(context_, bytes.data(), bytes.size()); }

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_, digest.data(), &length);
  return digest;
}

std::string sha256_hex(const Sha256Digest& digest) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    // High nibble first: 0xA5 gives "a5".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

}  // namespace clipmora
