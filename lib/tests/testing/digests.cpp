/*
 * Hashes the bytes with SHA-256 and gives the digest as sha256_hex's text.
 */
#include "testing/digests.h"

#include "core/sha256.h"

namespace clipmora::testing {

std::string sha256_of(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return sha256_hex(hasher.finish());
}

}  // namespace clipmora::testing
