#pragma once

// The kind of a float member that a later read of the same file requires (a
// frame rate, a probability, a confidence). Its readers take numbers only, so a
// file holding `null` for a number that is not finite could never be opened
// again: the pretty file form writes 0.0 in its place. The value form (method
// results) keeps `null`, as for every float.
//
//   required_member("frameRate", &MediaSource::frame_rate, json_saved_float)

#include <cmath>

#include "json/json_codecs.h"
#include "json/json_pretty_writer.h"

namespace clipmora {

struct JsonSavedFloatCodec : JsonFloatCodec {
  void write_pretty(JsonPrettyWriter& writer, double number) const {
    writer.float_number(std::isfinite(number) ? number : 0.0);
  }
};

inline constexpr JsonSavedFloatCodec json_saved_float{};

}  // namespace clipmora
