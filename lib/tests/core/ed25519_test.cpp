// Strict Ed25519 verification: the RFC 8032 vectors verify, and what the
// strict rules refuse is refused.

#include "core/ed25519.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>


namespace clipmora {
namespace {

// Turns each pair of hex digits into one byte, and a trailing odd digit is dropped, so 64 digits
// give a 32-byte key and 128 digits give a 64-byte signature.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// RFC 8032, section 7.1, tests 1 and 2.
const std::string kKey1 = from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const std::string kSignature1 = from_hex(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
    "655141438e7a100b");
const std::string kKey2 = from_hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const std::string kSignature2 = from_hex(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb0"
    "0d291612bb0c00");
// The group order L, little-endian.
const std::string kGroupOrder = from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

// The 32 little-endian bytes a + b (no carry out of the last byte).
std::string add_little_endian(std::string_view a, std::string_view b) {
  // Adds byte by byte from the lowest, carrying upward: 0xff + 0x01 gives 0x00 with a carry of 1
  // into the next byte. Both inputs must hold at least 32 bytes.
  std::string sum(32, '\0');
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned total = static_cast<unsigned char>(a[i]) + static_cast<unsigned char>(b[i]) + carry;
    sum[i] = static_cast<char>(total & 0xff);
    carry = total >> 8;
  }
  return sum;
}

TEST(Ed25519, TheStandardVectorsVerifyAndNothingElse) {
  // The first vector signs the empty message, and the second signs the single byte 0x72.
  EXPECT_TRUE(verify_ed25519_strict(kKey1, kSignature1, ""));
  EXPECT_TRUE(verify_ed25519_strict(kKey2, kSignature2, "\x72"));

  std::string other_signature = kSignature2;
  // Flips the lowest bit of byte 10, which lies inside the signature's first 32 bytes.
  other_signature[10] ^= 1;
  const struct {
    const char* what;
    std::string key;
    std::string signature;
    std::string message;
  } refused[] = {
      {"another message", kKey2, kSignature2, "\x73"},
      {"another key", kKey1, kSignature2, "\x72"},
      {"a changed signature byte", kKey2, other_signature, "\x72"},
      {"S + L in place of S", kKey2, kSignature2.substr(0, 32) + add_little_endian(kSignature2.substr(32), kGroupOrder),
       "\x72"},
      {"a short key", kKey2.substr(1), kSignature2, "\x72"},
      {"a long signature", kKey2, kSignature2 + "x", "\x72"},
  };
  for (const auto& c : refused) EXPECT_FALSE(verify_ed25519_strict(c.key, c.signature, c.message)) << c.what;
}

// A point is accepted when its encoding is canonical, even at small order; non-canonical
// coordinates, a set sign bit on x = 0, a y with no x, and a wrong length are all refused.
TEST(Ed25519, PointsAreDecodedStrictly) {
  const struct {
    const char* what;
    std::string bytes;
    bool point;
  } cases[] = {
      {"a public key", kKey1, true},
      {"the neutral element (small order, still a point)", from_hex("01") + std::string(31, '\0'), true},
      {"y = p, not a canonical coordinate", from_hex("ed") + std::string(30, '\xff') + "\x7f", false},
      {"x = 0 with its sign bit set", from_hex("01") + std::string(30, '\0') + "\x80", false},
      {"y = 2, for which no x exists", from_hex("02") + std::string(31, '\0'), false},
      {"31 bytes", kKey1.substr(1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_ed25519_point(c.bytes), c.point) << c.what;
}

TEST(Ed25519, AKeyOfSmallOrderVerifiesNothing) {
  // With the neutral element as key, R = B and S = 1 satisfy
  // [S]B - [k]A = R for every message: only the small-order rule refuses it.
  const std::string neutral = from_hex("01") + std::string(31, '\0');
  const std::string base_point = from_hex("5866666666666666666666666666666666666666666666666666666666666666");
  const std::string one = from_hex("01") + std::string(31, '\0');
  // Two messages, one of them empty, show that the forged signature is refused whatever the
  // message.
  for (const char* message : {"", "manifest.json"}) {
    // The signature is R followed by S, 64 bytes in all.
    EXPECT_FALSE(verify_ed25519_strict(neutral, base_point + one, message)) << message;
  }
}

}  // namespace
}  // namespace clipmora
