#pragma once

// SHA-256 digests and their text form.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct evp_md_ctx_st;  // OpenSSL's digest context

namespace clipmora {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental hashing of bytes given in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given; the hasher is spent afterwards.
  Sha256Digest finish();

 private:
  evp_md_ctx_st* context_;
};

// 64 lower-case hexadecimal digits, two per byte in byte order.
std::string sha256_hex(const Sha256Digest& digest);

}  // namespace clipmora
