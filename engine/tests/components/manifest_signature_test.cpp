// The manifest's signature: strict Base64 and strict Ed25519, with a key
// pair made at run time.

#include "components/manifest_signature.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <string>

#include "core/base64.h"
#include "testing/manifest_signing.h"

namespace clipmora {
namespace {

using testing::ManifestSigningKey;

// Tests verify_manifest_signature, which takes the public key text, the signature file text and
// the manifest bytes, and returns a Status whose error names the check that failed. SignatureCheck
// holds a ManifestSigningKey made fresh for each test. StrictSignature adds OpenSSL BIGNUM and
// SHA-512 helpers to build signatures by hand that satisfy the plain verification equation but
// break a stricter rule. These manifest bytes are a minimal manifest, signed exactly as they
// stand.
constexpr std::string_view kManifest = R"({"schemaVersion":1,"components":{"tools":[]}})";

class SignatureCheck : public ::testing::Test {
 protected:
  // The manifest defaults to kManifest, so most cases vary only the key or the signature file.
  Status check(std::string_view key, std::string_view signature_file, std::string_view manifest = kManifest) {
    return verify_manifest_signature(key, signature_file, manifest);
  }
  // The key as a key file would hold it: Base64 with a trailing newline.
  std::string key_text() const { return key_.public_key_base64() + "\n"; }

  ManifestSigningKey key_;
};

TEST_F(SignatureCheck, ASignatureOfTheExactBytesVerifies) {
  const std::string signature = encode_base64(key_.sign(kManifest));
  // An LF or CRLF line ending and spaces around the Base64 are all accepted.
  for (const std::string& file : {signature + "\n", signature + "\r\n", "  " + signature + " \n", signature}) {
    EXPECT_TRUE(check(key_text(), file)) << file;
  }
  // Empty bytes can be signed too.
  EXPECT_TRUE(check(key_text(), key_.signature_file(""), ""));
}

TEST_F(SignatureCheck, EachFaultHasItsMessageInTheCheckingOrder) {
  const std::string signature = key_.sign(kManifest);
  const std::string good_file = encode_base64(signature) + "\n";
  std::string changed_manifest(kManifest);
  // Flips the low bit of byte 5, the 'e' of "schemaVersion", turning it into 'd'.
  changed_manifest[5] ^= 1;
  const std::string other_key = ManifestSigningKey().public_key_base64();
  std::string split_file = encode_base64(signature);
  // The 64-byte signature encodes to 88 Base64 characters ending in "=="; a newline at 40 splits
  // it over two lines.
  split_file.insert(40, "\n");

  struct Case {
    const char* what;
    std::string key;
    std::string file;
    std::string manifest;
    const char* message;
  };
  // Key faults come first, and a bad key wins over a bad signature. The 86-character case drops
  // exactly the two padding characters. The last three cases decode but fail the equation.
  const Case cases[] = {
      {"a key of 31 bytes", encode_base64(key_.public_key().substr(1)), good_file, std::string(kManifest),
       "Khóa công khai cập nhật hỏng."},
      {"a key that is not Base64", "not a key", good_file, std::string(kManifest), "Khóa công khai cập nhật hỏng."},
      // The key is checked before the signature file is read.
      {"a broken key and signature", "not a key", "???", std::string(kManifest), "Khóa công khai cập nhật hỏng."},
      {"a signature of 63 bytes", key_text(), encode_base64(signature.substr(1)), std::string(kManifest),
       "Chữ ký bản kê không đọc được."},
      {"a signature of 65 bytes", key_text(), encode_base64(signature + "x"), std::string(kManifest),
       "Chữ ký bản kê không đọc được."},
      {"a signature split over lines", key_text(), split_file, std::string(kManifest),
       "Chữ ký bản kê không đọc được."},
      {"a signature without its padding", key_text(), encode_base64(signature).substr(0, 86), std::string(kManifest),
       "Chữ ký bản kê không đọc được."},
      {"an empty signature file", key_text(), "", std::string(kManifest), "Chữ ký bản kê không đọc được."},
      {"bytes that are not UTF-8", key_text(), "\xff\xfe", std::string(kManifest), "Chữ ký bản kê không đọc được."},
      // y = p: not a canonical coordinate.
      {"a key that is no point", encode_base64("\xed" + std::string(30, '\xff') + "\x7f"), good_file,
       std::string(kManifest), "Khóa công khai cập nhật không hợp lệ."},
      // x = 0 with the sign bit set.
      {"a key with a sign bit for x = 0", encode_base64("\x01" + std::string(30, '\0') + "\x80"), good_file,
       std::string(kManifest), "Khóa công khai cập nhật không hợp lệ."},
      {"one changed byte of the manifest", key_text(), good_file, changed_manifest, "Chữ ký bản kê không khớp."},
      {"an empty manifest", key_text(), good_file, "", "Chữ ký bản kê không khớp."},
      {"another key", other_key, good_file, std::string(kManifest), "Chữ ký bản kê không khớp."},
  };
  for (const auto& c : cases) {
    auto checked = check(c.key, c.file, c.manifest);
    // ASSERT stops at a case that is wrongly accepted, before error() is read from a success.
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error(), c.message) << c.what;
  }
}

// Signatures made by hand for the strict rules: equations that hold for a
// verifier that only compares [S]B - [k]A with R.
class StrictSignature : public SignatureCheck {
 protected:
  using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
  // BIGNUMs are owned by unique_ptr with BN_free, so each helper's result is freed on every path.
  static Bn bn() { return Bn(BN_new(), BN_free); }
  // Ed25519 writes scalars and point coordinates little-endian, so bytes are read that way.
  static Bn from_le(std::string_view bytes) {
    return Bn(BN_lebin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr),
              BN_free);
  }
  // Pads to exactly 32 little-endian bytes, the width of R and of S. Every value built here, S + L
  // included, is below 2^253 and fits.
  static std::string to_le32(const BIGNUM* n) {
    std::string out(32, '\0');
    BN_bn2lebinpad(n, reinterpret_cast<unsigned char*>(out.data()), 32);
    return out;
  }
  static std::string sha512(std::string_view bytes) {
    std::string digest(SHA512_DIGEST_LENGTH, '\0');
    SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
  }
  // The group order L = 2^252 + 27742317777372353535851937790883648493.
  static Bn group_order() {
    BIGNUM* order = nullptr;
    // Given a null pointer, BN_dec2bn allocates the number, which the returned Bn then owns.
    BN_dec2bn(&order, "27742317777372353535851937790883648493");
    Bn power = bn();
    BN_set_word(power.get(), 1);
    BN_lshift(power.get(), power.get(), 252);
    BN_add(order, order, power.get());
    return Bn(order, BN_free);
  }
  // The secret scalar a of the key: the clamped first half of SHA-512(seed), mod L.
  Bn secret_scalar() const {
    std::string half = sha512(key_.seed()).substr(0, 32);
    // Clears the low three bits, making the scalar a multiple of 8.
    half[0] = static_cast<char>(half[0] & 248);
    // Clears bit 255 and sets bit 254 of the 32-byte little-endian value.
    half[31] = static_cast<char>((half[31] & 127) | 64);
    Bn a = from_le(half);
    BN_CTX* context = BN_CTX_new();
    // Reducing mod L keeps the point [a]B, since B has order L, and puts the S of the forged
    // signatures in range.
    BN_mod(a.get(), a.get(), group_order().get(), context);
    BN_CTX_free(context);
    return a;
  }
  // The encoding of y = 1 with x = 0: the neutral point, which has order 1.
  static std::string identity() { return "\x01" + std::string(31, '\0'); }
};

TEST_F(StrictSignature, SmallOrderPointsAndAnUnreducedScalarAreRefused) {
  BN_CTX* context = BN_CTX_new();
  const Bn order = group_order();
  const std::string public_key = key_.public_key();

  // Key of order 1: R = [a]B and S = a satisfy [S]B - [k]A = R for every message.
  const std::string small_key_signature = public_key + to_le32(secret_scalar().get());

  // R of order 1: S = k a makes [S]B - [k]A the neutral element.
  const std::string small_r = identity();
  // The challenge k is SHA-512 of R, the key and the message, read little-endian and reduced mod
  // L, as the verifier computes it.
  Bn k = from_le(sha512(small_r + public_key + std::string(kManifest)));
  BN_mod(k.get(), k.get(), order.get(), context);
  Bn s = bn();
  // With S = k a, [S]B = [k][a]B = [k]A, so the difference is the neutral point, which equals this
  // R.
  BN_mod_mul(s.get(), k.get(), secret_scalar().get(), order.get(), context);
  const std::string small_r_signature = small_r + to_le32(s.get());

  // S + L: the same point [S]B, but not the reduced scalar.
  const std::string good = key_.sign(kManifest);
  // Bytes 32 to 63 of a signature are S; bytes 0 to 31 are R.
  Bn unreduced = from_le(good.substr(32));
  // Adding L leaves [S]B unchanged, since L is B's order, so only a range check on S can tell this
  // signature apart.
  BN_add(unreduced.get(), unreduced.get(), order.get());
  const std::string unreduced_signature = good.substr(0, 32) + to_le32(unreduced.get());
  BN_CTX_free(context);

  const struct {
    const char* what;
    std::string key;
    std::string signature;
  } cases[] = {
      {"a key of small order", encode_base64(identity()), small_key_signature},
      {"an R of small order", key_.public_key_base64(), small_r_signature},
      {"S at or above L", key_.public_key_base64(), unreduced_signature},
  };
  for (const auto& c : cases) {
    auto checked = check(c.key, encode_base64(c.signature));
    ASSERT_FALSE(checked) << c.what;
    // All three fail with the mismatch message, not a parsing one: these inputs decode, and only
    // the strict rules refuse them.
    EXPECT_EQ(checked.error(), "Chữ ký bản kê không khớp.") << c.what;
  }
}

}  // namespace
}  // namespace clipmora
