#pragma once

// Ed25519 signatures (RFC 8032, pure: no pre-hash, no context) checked with
// the strict rules that both programs apply to the update server's signed
// manifest. The steps are separate so that each program checks them in its
// own order and names each failure in its own words.

#include <cstddef>
#include <string_view>

namespace clipmora {

inline constexpr std::size_t kEd25519KeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

// True when the 32 bytes are the encoding of a point of edwards25519: a
// y-coordinate below 2^255 - 19 with a sign bit for which an x exists (the
// sign bit set for x = 0 is refused). Any other length is no point.
bool is_ed25519_point(std::string_view key);

// True when `signature` (64 bytes: R, then S) is the signature of `message`
// under `key` (32 bytes) by the strict rules: S read as a little-endian
// integer is below the group order L, R is a curve point, neither R nor the
// key has small order (an order dividing 8), and [S]B - [k]A encodes to R
// byte for byte, k being SHA-512(R || A || M) mod L. Wrong lengths and keys
// that are no point verify nothing.
bool verify_ed25519_strict(std::string_view key, std::string_view signature, std::string_view message);

}  // namespace clipmora
