/*
 * Signs manifests in tests with a fresh Ed25519 key per ManifestSigningKey, made by OpenSSL,
 * giving its raw 32-byte public key and seed and 64-byte signatures; base64_encode turns such
 * bytes into padded text.
 */
#include "support/manifest_signing.h"

#include <stdexcept>

namespace clipmora::testing {

std::string base64_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t i = 0;
  // Each whole group of three bytes becomes four digits of six bits each, highest bits first.
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned value = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kDigits[(value >> shift) & 63]);
  }
  // One or two leftover bytes give two or three digits padded with '=' to four; for example, "Ma"
  // encodes as "TWE=".
  if (i + 1 == bytes.size()) {
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    text += {kDigits[(value >> 18) & 63], kDigits[(value >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned value = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    text += {kDigits[(value >> 18) & 63], kDigits[(value >> 12) & 63], kDigits[(value >> 6) & 63], '='};
  }
  return text;
}

ManifestSigningKey::ManifestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
  // A failed key generation throws, so every constructed object holds a key.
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
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string signature(64, '\0');
  std::size_t size = signature.size();
  // Ed25519 takes no separate digest and signs the whole message in one EVP_DigestSign call, so
  // the digest argument is null.
  if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  return signature;
}

}  // namespace clipmora::testing
