/*
 * Checks Ed25519 keys and signatures by strict rules: an Edwards25519 helper decodes 32-byte
 * encodings into affine points with OpenSSL big numbers, tests for small order by three doublings,
 * and compares S with the group order. Only when all of these pass does verify_ed25519_strict hand
 * the key, signature and message to OpenSSL's EVP verification. Each public call builds its own
 * Edwards25519, so the constants are computed per call and no state is shared between calls.
 */
#include "core/ed25519.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace clipmora {
namespace {

// Deleters let unique_ptr release OpenSSL numbers and contexts on every early return.
struct BnFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn new_bn() { return Bn(BN_new()); }

// Encodings hold integers little-endian; a null target makes BN_lebin2bn allocate a fresh number.
Bn from_little_endian(const unsigned char* bytes, std::size_t size) {
  return Bn(BN_lebin2bn(bytes, static_cast<int>(size), nullptr));
}

// Arithmetic of the curve edwards25519 (RFC 8032, section 5.1) over
// OpenSSL's big numbers: enough to decode a point and to find whether it
// has small order, which OpenSSL's own verification does not check.
class Edwards25519 {
 public:
  // context_ is the scratch context that every modular call of this object shares.
  Edwards25519()
      : context_(BN_CTX_new()), p_(new_bn()), d_(new_bn()), sqrt_minus_one_(new_bn()), group_order_(new_bn()) {
    // p = 2^255 - 19
    BN_set_word(p_.get(), 1);
    BN_lshift(p_.get(), p_.get(), 255);
    BN_sub_word(p_.get(), 19);
    // d = -121665 / 121666
    Bn numerator = number(121665);
    Bn denominator = number(121666);
    BN_mod_inverse(denominator.get(), denominator.get(), p_.get(), context());
    BN_mod_mul(d_.get(), numerator.get(), denominator.get(), p_.get(), context());
    // Subtracting the quotient from p negates it mod p.
    BN_mod_sub(d_.get(), p_.get(), d_.get(), p_.get(), context());
    // sqrt(-1) = 2^((p - 1) / 4)
    Bn exponent(BN_dup(p_.get()));
    BN_sub_word(exponent.get(), 1);
    BN_rshift(exponent.get(), exponent.get(), 2);
    // p is 5 mod 8, so 2 is not a square mod p, and 2^((p - 1) / 4) squares to -1.
    BN_mod_exp(sqrt_minus_one_.get(), number(2).get(), exponent.get(), p_.get(), context());
    // L = 2^252 + 27742317777372353535851937790883648493
    BIGNUM* order = group_order_.get();
    // The decimal part goes into group_order_ first; the power of two is then added.
    BN_dec2bn(&order, "27742317777372353535851937790883648493");
    Bn power = number(1);
    BN_lshift(power.get(), power.get(), 252);
    BN_add(group_order_.get(), group_order_.get(), power.get());
  }

  struct Point {
    Bn x;
    Bn y;
  };

  // The point that 32 bytes encode, or nothing (RFC 8032, 5.1.3).
  std::optional<Point> decode(const unsigned char* bytes) {
    std::array<unsigned char, 32> y_bytes{};
    std::copy(bytes, bytes + 32, y_bytes.begin());
    // The top bit of the last byte is the parity of x; with it cleared, the rest is y.
    const int sign = y_bytes[31] >> 7;
    y_bytes[31] &= 0x7f;
    Bn y = from_little_endian(y_bytes.data(), y_bytes.size());
    // A y at or above p is a non-canonical encoding.
    if (BN_cmp(y.get(), p_.get()) >= 0) return std::nullopt;

    Bn y2 = new_bn(), u = new_bn(), v = new_bn();
    BN_mod_sqr(y2.get(), y.get(), p_.get(), context());
    // From -x^2 + y^2 = 1 + d x^2 y^2 it follows that x^2 = u / v, with u = y^2 - 1 and v = d y^2
    // + 1.
    BN_mod_sub(u.get(), y2.get(), BN_value_one(), p_.get(), context());
    BN_mod_mul(v.get(), d_.get(), y2.get(), p_.get(), context());
    BN_mod_add(v.get(), v.get(), BN_value_one(), p_.get(), context());

    // x = u v^3 (u v^7)^((p - 5) / 8)
    Bn v3 = new_bn(), v7 = new_bn(), x = new_bn(), power = new_bn();
    BN_mod_sqr(v3.get(), v.get(), p_.get(), context());
    BN_mod_mul(v3.get(), v3.get(), v.get(), p_.get(), context());
    BN_mod_sqr(v7.get(), v3.get(), p_.get(), context());
    BN_mod_mul(v7.get(), v7.get(), v.get(), p_.get(), context());
    BN_mod_mul(power.get(), u.get(), v7.get(), p_.get(), context());
    Bn exponent(BN_dup(p_.get()));
    BN_sub_word(exponent.get(), 5);
    BN_rshift(exponent.get(), exponent.get(), 3);
    // (p - 5) / 8 is exact because p is 5 mod 8.
    BN_mod_exp(power.get(), power.get(), exponent.get(), p_.get(), context());
    BN_mod_mul(x.get(), u.get(), v3.get(), p_.get(), context());
    BN_mod_mul(x.get(), x.get(), power.get(), p_.get(), context());

    Bn check = new_bn(), minus_u = new_bn();
    BN_mod_sqr(check.get(), x.get(), p_.get(), context());
    BN_mod_mul(check.get(), check.get(), v.get(), p_.get(), context());
    BN_mod_sub(minus_u.get(), p_.get(), u.get(), p_.get(), context());
    // When v x^2 = u the candidate is a root; when v x^2 = -u, x times sqrt(-1) is one.
    if (BN_cmp(check.get(), u.get()) != 0) {
      if (BN_cmp(check.get(), minus_u.get()) != 0) return std::nullopt;  // u / v has no square root
      BN_mod_mul(x.get(), x.get(), sqrt_minus_one_.get(), p_.get(), context());
    }
    // Zero has no negative, so a set sign bit for x = 0 is not canonical.
    if (BN_is_zero(x.get()) && sign == 1) return std::nullopt;
    // Keeps the root whose parity equals the sign bit; because p is odd, p - x has the other
    // parity.
    if (BN_is_odd(x.get()) != sign) BN_sub(x.get(), p_.get(), x.get());
    return Point{std::move(x), std::move(y)};
  }

  // True when eight times the point is the neutral element, that is when
  // its order divides the cofactor 8.
  bool has_small_order(const Point& point) {
    // Starts from (x, y, 1); three doublings give eight times the point.
    Bn x(BN_dup(point.x.get())), y(BN_dup(point.y.get())), z = number(1);
    Bn a = new_bn(), b = new_bn(), c = new_bn(), e = new_bn(), f = new_bn(), g = new_bn(), h = new_bn();
    for (int doubling = 0; doubling < 3; ++doubling) {
      // Doubling in projective coordinates (RFC 8032, 5.1.4).
      BN_mod_sqr(a.get(), x.get(), p_.get(), context());
      BN_mod_sqr(b.get(), y.get(), p_.get(), context());
      BN_mod_sqr(c.get(), z.get(), p_.get(), context());
      BN_mod_add(c.get(), c.get(), c.get(), p_.get(), context());
      BN_mod_add(h.get(), a.get(), b.get(), p_.get(), context());
      BN_mod_add(e.get(), x.get(), y.get(), p_.get(), context());
      BN_mod_sqr(e.get(), e.get(), p_.get(), context());
      BN_mod_sub(e.get(), h.get(), e.get(), p_.get(), context());
      BN_mod_sub(g.get(), a.get(), b.get(), p_.get(), context());
      BN_mod_add(f.get(), c.get(), g.get(), p_.get(), context());
      BN_mod_mul(x.get(), e.get(), f.get(), p_.get(), context());
      BN_mod_mul(y.get(), g.get(), h.get(), p_.get(), context());
      BN_mod_mul(z.get(), f.get(), g.get(), p_.get(), context());
    }
    // The neutral element (0, 1) appears projectively as X = 0 and Y = Z.
    return BN_is_zero(x.get()) && BN_cmp(y.get(), z.get()) == 0;
  }

  // True when the 32 little-endian bytes are a number below the group order L.
  bool below_group_order(const unsigned char* bytes) {
    return BN_cmp(from_little_endian(bytes, 32).get(), group_order_.get()) < 0;
  }

 private:
  BN_CTX* context() { return context_.get(); }
  static Bn number(unsigned long value) {
    Bn n = new_bn();
    BN_set_word(n.get(), value);
    return n;
  }

  std::unique_ptr<BN_CTX, BnCtxFree> context_;
  Bn p_;
  Bn d_;
  Bn sqrt_minus_one_;
  Bn group_order_;
};

// Builds an EVP key from the raw 32 bytes and verifies in one shot; any setup failure gives false,
// just as a bad signature does.
bool openssl_verifies(std::string_view key, std::string_view signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> public_key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size()),
      EVP_PKEY_free);
  if (!public_key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 takes no separate digest, so the digest type is null and the whole message goes to a
  // single EVP_DigestVerify call.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

bool is_ed25519_point(std::string_view key) {
  // A length other than 32 is refused before any curve arithmetic.
  return key.size() == kEd25519KeyBytes && Edwards25519().decode(bytes_of(key)).has_value();
}

bool verify_ed25519_strict(std::string_view key, std::string_view signature, std::string_view message) {
  if (key.size() != kEd25519KeyBytes || signature.size() != kEd25519SignatureBytes) return false;
  Edwards25519 curve;
  const auto key_point = curve.decode(bytes_of(key));
  // The first 32 signature bytes are R, decoded like a key; the last 32 are S.
  const auto r_point = curve.decode(bytes_of(signature));
  if (!key_point || !r_point) return false;
  // An S at or above L is refused, so only the reduced form of S is accepted.
  if (!curve.below_group_order(bytes_of(signature) + 32)) return false;
  // The small-order tests need the decoded points, so they come after decoding; OpenSSL is asked
  // only once every strict check has passed.
  if (curve.has_small_order(*r_point) || curve.has_small_order(*key_point)) return false;
  return openssl_verifies(key, signature, message);
}

}  // namespace clipmora
