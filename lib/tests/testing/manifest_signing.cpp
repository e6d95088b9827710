/*
 * Holds an Ed25519 key made through OpenSSL for each instance. It exports the raw 32-byte public
 * key and seed, and produces 64-byte signatures over exact message bytes.
 */
#include "testing/manifest_signing.h"

#include <stdexcept>

namespace clipmora::testing {

ManifestSigningKey::ManifestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
  // EVP_PKEY_Q_keygen gives null on failure. Throwing here lets the other methods use key_ without
  // checking it.
  if (!key_) throw std::runtime_error("no Ed25519 test key");
}

std::string ManifestSigningKey::public_key() const {
  std::string bytes(32, '\0');
  std::size_t size = bytes.size();
  EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(bytes.data()), &size);
  return bytes;
}

std::string ManifestSigningKey::seed() const {
  std::string bytes(32, '\0');
  std::size_t size = bytes.size();
  EVP_PKEY_get_raw_private_key(key_.get(), reinterpret_cast<unsigned char*>(bytes.data()), &size);
  return bytes;
}

std::string ManifestSigningKey::sign(std::string_view message) const {
  // The context is freed by unique_ptr on every path, including the throw below.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string signature(64, '\0');
  std::size_t size = signature.size();
  // Ed25519 signs in one pass with no separate digest, so the digest argument is null and the
  // one-shot EVP_DigestSign is used rather than update calls.
  if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  return signature;
}

}  // namespace clipmora::testing
