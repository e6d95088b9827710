#pragma once

// The text of a 64-bit float in everything Clipmora writes: the shortest
// digits that read back as the same number, as plain decimal when
// 1e-5 <= |x| < 1e16 (whole numbers with ".0": 30.0, 1000000000000000.0), and
// otherwise as a digit, an optional fraction and an exponent without "+" or
// leading zeros (1e16, 1.2345678901234566e16, 1e-7, 5e-324). -0.0 keeps its sign.

#include <string>

namespace clipmora {

// `value` must be finite (writers put `null` in place of the others).
void append_float_text(std::string& out, double value);
std::string float_text(double value);

// The same shortest digits, always as plain decimal (never an exponent), as
// reading messages describe a found number: 5.0, 1.5, 100000000000000000000.0,
// 0.0000001. `value` must be finite.
std::string plain_float_text(double value);

}  // namespace clipmora
