#pragma once

// An Ed25519 key pair made at run time, signing update manifests in process
// the way the update server's publisher does. No private key is committed.

#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "core/base64.h"

namespace clipmora::testing {

class ManifestSigningKey {
 public:
  ManifestSigningKey();

  // The 32 bytes of the public key, and their Base64 text (44 characters).
  std::string public_key() const;
  std::string public_key_base64() const { return encode_base64(public_key()); }
  // The 32-byte seed of the private key.
  std::string seed() const;
  // The 64-byte signature of the exact bytes.
  std::string sign(std::string_view message) const;
  // The body of manifest.json.sig: the signature's Base64 and a line feed.
  std::string signature_file(std::string_view message) const { return encode_base64(sign(message)) + "\n"; }

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, KeyFree> key_;
};

}  // namespace clipmora::testing
