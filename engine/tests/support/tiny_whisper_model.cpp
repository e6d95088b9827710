/*
 * Builds a small Whisper model file in memory and writes it to disk for tests.
 * write_tiny_whisper_model appends, in order, the magic, eleven header integers, a mel filter
 * table, the stored token texts and then every tensor, all through one ModelWriter whose single
 * Random supplies each weight in a fixed order. The seed is fixed, so the same options give the
 * same bytes on every call, and tiny_whisper_model_tensors_offset can find where the tensors begin
 * by walking the same layout back. ggml_magic_and_noise makes files that start like a model but
 * hold only random bytes after that.
 */
#include "support/tiny_whisper_model.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace clipmora::testing {
namespace {

// Hyper-parameters, in file order. A multilingual vocabulary (51865 ids:
// 50257 stored tokens, the special and timestamp tokens made by the loader).
constexpr std::int32_t kVocab = 51865;
constexpr std::int32_t kAudioCtx = 1500;
constexpr std::int32_t kState = 24;
constexpr std::int32_t kAudioHeads = 6;
constexpr std::int32_t kAudioLayers = 4;
constexpr std::int32_t kTextCtx = 448;
constexpr std::int32_t kTextHeads = 6;
constexpr std::int32_t kMels = 80;
// The file type is f16: matrices are stored as half floats, while biases, norms and positional
// embeddings stay f32.
constexpr std::int32_t kFtypeF16 = 1;
constexpr std::int32_t kFftBins = 201;
constexpr std::int32_t kStoredTokens = 50257;
// The id that token_text renders as a single space, or as "~~" when the options leave the space
// token out.
constexpr std::int32_t kSpaceToken = 220;

// Written with u32 on a little-endian host, so it lands in the file as the same four bytes that
// ggml_magic_and_noise spells out.
constexpr std::uint32_t kMagic = 0x67676d6c;
constexpr std::int32_t kTensorF32 = 0;
constexpr std::int32_t kTensorF16 = 1;

// Deterministic generator behind every random weight and noise byte; a fresh instance always
// starts from the same seed.
class Random {
 public:
  // splitmix64: the same sequence on every platform.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [-scale, scale).
  float symmetric(float scale) {
    // The top 53 bits, divided by 2^53, give a double in [0, 1), which is then stretched to
    // [-scale, scale).
    const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;
    return static_cast<float>((unit * 2.0 - 1.0) * scale);
  }

 private:
  // Fixed seed: each ModelWriter and each ggml_magic_and_noise call replays the same sequence.
  std::uint64_t state_ = 0x5EED;
};

// IEEE half precision, rounded toward zero; tiny values become zero.
std::uint16_t to_half(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
  // Moves the float exponent bias to the half-precision one; the mantissa's low 13 bits are simply
  // dropped, which rounds toward zero.
  const std::int32_t exponent = static_cast<std::int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  // Subnormal halves are never produced: anything below the smallest normal half becomes a signed
  // zero.
  if (exponent <= 0) return sign;
  // Too large values, infinities included, clamp to the largest finite half with the sign kept, so
  // no infinity reaches the model.
  if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7BFF);
  // For example 1.0f has a float exponent field of 127, which becomes 15; the mantissa is zero,
  // giving 0x3C00.
  return static_cast<std::uint16_t>(sign | (exponent << 10) | ((bits >> 13) & 0x3FF));
}

// Accumulates the whole model file in a string; each helper appends raw little-endian bytes in
// call order, so the order of calls is the file layout.
class ModelWriter {
 public:
  void i32(std::int32_t value) { raw(&value, sizeof value); }
  void u32(std::uint32_t value) { raw(&value, sizeof value); }
  void f32(float value) { raw(&value, sizeof value); }
  void half(float value) {
    const std::uint16_t bits = to_half(value);
    raw(&bits, sizeof bits);
  }
  void bytes(const std::string& text) { out_.append(text); }

  // One named tensor; `ne` in ggml order (fastest dimension first).
  void tensor(const std::string& name, std::vector<std::int32_t> ne, bool is_half, float scale, float offset = 0.0f) {
    // Record layout: dimension count, name length and type, then each dimension, the name bytes
    // and the values. The values count is the product of all dimensions.
    i32(static_cast<std::int32_t>(ne.size()));
    i32(static_cast<std::int32_t>(name.size()));
    i32(is_half ? kTensorF16 : kTensorF32);
    std::int64_t count = 1;
    for (std::int32_t n : ne) {
      i32(n);
      count *= n;
    }
    bytes(name);
    // Values are drawn one by one from the shared generator, so inserting or reordering a tensor
    // shifts every later weight.
    for (std::int64_t i = 0; i < count; ++i) {
      const float value = offset + random_.symmetric(scale);
      if (is_half) {
        half(value);
      } else {
        f32(value);
      }
    }
  }

  // A half-precision matrix of `rows` rows of `width` values, each row with its own scale.
  void tensor_rows(const std::string& name, std::int32_t width, std::int32_t rows,
                   const std::function<float(std::int32_t row)>& row_scale) {
    // The same record layout as tensor, fixed to two dimensions and f16, but with the scale chosen
    // per row.
    i32(2);
    i32(static_cast<std::int32_t>(name.size()));
    i32(kTensorF16);
    i32(width);
    i32(rows);
    bytes(name);
    for (std::int32_t row = 0; row < rows; ++row) {
      const float scale = row_scale(row);
      for (std::int32_t k = 0; k < width; ++k) half(random_.symmetric(scale));
    }
  }

  Random& random() { return random_; }
  const std::string& contents() const { return out_; }

 private:
  void raw(const void* data, std::size_t size) {
    // Bytes are copied straight from memory, so the file is only right on little-endian hosts; the
    // build fails elsewhere.
    static_assert(std::endian::native == std::endian::little, "the model format is little-endian");
    out_.append(static_cast<const char*>(data), size);
  }

  std::string out_;
  Random random_;
};

// Token texts: printable ASCII, single raw bytes that are not UTF-8 by
// themselves, and Vietnamese-looking syllables, most with a leading space
// (which starts a word) and some with sentence punctuation.
std::string token_text(std::int32_t id, bool with_space_token) {
  // With the option off, the id still has a text, just not the lone space.
  if (id == kSpaceToken) return with_space_token ? " " : "~~";
  // Ids 0 to 93 map to the printable ASCII characters 33 to 126.
  if (id < 94) return std::string(1, static_cast<char>(33 + id));
  // Ids 94 to 219 are single bytes 0x80 to 0xFD, each of which is not valid UTF-8 on its own.
  if (id < kSpaceToken) return std::string(1, static_cast<char>(0x80 + (id - 94)));
  static const std::array<const char*, 20> onsets{"",  "b", "c", "ch", "d",  "đ",  "g",  "gi", "h", "kh",
                                                  "l", "m", "n", "ng", "nh", "ph", "qu", "s",  "t", "tr"};
  static const std::array<const char*, 16> vowels{"a", "á", "à", "ả", "ă", "â", "e",  "ê",
                                                  "i", "o", "ô", "ơ", "u", "ư", "ươ", "iê"};
  static const std::array<const char*, 8> codas{"", "c", "m", "n", "ng", "nh", "t", "i"};
  // Every id not divisible by 3 gets a leading space. Example: id 221 gives " ", onset 221 % 20 =
  // 1 "b", vowel (221 / 20) % 16 = 11 "ơ", coda 221 / 320 = 0 "", and since 221 = 17 × 13 a "."
  // follows, so " bơ.".
  std::string text = id % 3 == 0 ? "" : " ";
  text += onsets[static_cast<std::size_t>(id) % onsets.size()];
  text += vowels[static_cast<std::size_t>(id / 20) % vowels.size()];
  text += codas[static_cast<std::size_t>(id / 320) % codas.size()];
  if (id % 17 == 0) text += ".";
  if (id % 19 == 0) text += ",";
  if (id % 23 == 0) text += "?";
  return text;
}

void write_layer(ModelWriter& out, const std::string& prefix, bool with_cross_attention) {
  // 1/sqrt(24), about 0.204, keeps the products of the 24-wide matrices near unit size.
  const float scale = 1.0f / std::sqrt(static_cast<float>(kState));
  const auto norm = [&](const std::string& name) {
    // Norm weights sit in [0.9, 1.1) around one; their biases sit near zero.
    out.tensor(prefix + name + ".weight", {kState}, false, 0.1f, 1.0f);
    out.tensor(prefix + name + ".bias", {kState}, false, 0.1f);
  };
  // Only query and value get a bias; the key projection is written with a weight alone.
  const auto attention = [&](const std::string& name) {
    out.tensor(prefix + name + ".query.weight", {kState, kState}, true, scale);
    out.tensor(prefix + name + ".query.bias", {kState}, false, 0.1f);
    out.tensor(prefix + name + ".key.weight", {kState, kState}, true, scale);
    out.tensor(prefix + name + ".value.weight", {kState, kState}, true, scale);
    out.tensor(prefix + name + ".value.bias", {kState}, false, 0.1f);
    out.tensor(prefix + name + ".out.weight", {kState, kState}, true, scale);
    out.tensor(prefix + name + ".out.bias", {kState}, false, 0.1f);
  };
  norm("mlp_ln");
  out.tensor(prefix + "mlp.0.weight", {kState, 4 * kState}, true, scale);
  out.tensor(prefix + "mlp.0.bias", {4 * kState}, false, 0.1f);
  out.tensor(prefix + "mlp.2.weight", {4 * kState, kState}, true, scale / 2.0f);
  out.tensor(prefix + "mlp.2.bias", {kState}, false, 0.1f);
  norm("attn_ln");
  attention("attn");
  // Decoder blocks add a cross-attention norm and attention after the self-attention ones; encoder
  // blocks stop at self-attention.
  if (with_cross_attention) {
    norm("cross_attn_ln");
    attention("cross_attn");
  }
}

}  // namespace

void write_tiny_whisper_model(const std::filesystem::path& file, const TinyWhisperModelOptions& options) {
  ModelWriter out;
  out.u32(kMagic);
  // The text width repeats kState, and the text layer count comes from the options; these eleven
  // integers are what tiny_whisper_model_tensors_offset skips.
  for (std::int32_t value : {kVocab, kAudioCtx, kState, kAudioHeads, kAudioLayers, kTextCtx, kState, kTextHeads,
                             options.text_layers, kMels, kFtypeF16}) {
    out.i32(value);
  }

  // The mel filter table: its two dimensions, then 80 × 201 f32 values in [0, 0.01).
  out.i32(kMels);
  out.i32(kFftBins);
  for (std::int32_t i = 0; i < kMels * kFftBins; ++i) out.f32(0.005f + out.random().symmetric(0.005f));

  // Only the stored tokens are written; the header's vocabulary size covers the rest.
  out.i32(kStoredTokens);
  for (std::int32_t id = 0; id < kStoredTokens; ++id) {
    const std::string text = token_text(id, options.with_space_token);
    out.u32(static_cast<std::uint32_t>(text.size()));
    out.bytes(text);
  }

  const float conv_scale = 0.2f;
  out.tensor("encoder.positional_embedding", {kState, kAudioCtx}, false, 0.5f);
  out.tensor("encoder.conv1.weight", {3, kMels, kState}, true, conv_scale);
  out.tensor("encoder.conv1.bias", {1, kState}, false, 0.1f);
  out.tensor("encoder.conv2.weight", {3, kState, kState}, true, conv_scale);
  out.tensor("encoder.conv2.bias", {1, kState}, false, 0.1f);
  out.tensor("encoder.ln_post.weight", {kState}, false, 0.1f, 1.0f);
  out.tensor("encoder.ln_post.bias", {kState}, false, 0.1f);
  for (std::int32_t layer = 0; layer < kAudioLayers; ++layer) {
    write_layer(out, "encoder.blocks." + std::to_string(layer) + ".", false);
  }

  // The token embedding below has one row for every vocabulary id, including those not stored as
  // text.
  out.tensor("decoder.positional_embedding", {kState, kTextCtx}, false, 0.5f);
  // Text tokens get larger embeddings than the special and timestamp tokens,
  // so that decoding gives several words per segment.
  out.tensor_rows("decoder.token_embedding.weight", kState, kVocab,
                  [](std::int32_t id) { return id < kStoredTokens ? 1.0f : 0.2f; });
  out.tensor("decoder.ln.weight", {kState}, false, 0.1f, 1.0f);
  out.tensor("decoder.ln.bias", {kState}, false, 0.1f);
  for (std::int32_t layer = 0; layer < options.text_layers; ++layer) {
    write_layer(out, "decoder.blocks." + std::to_string(layer) + ".", true);
  }

  // The whole file is built first and written in one go; an existing file is replaced.
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(out.contents().data(), static_cast<std::streamsize>(out.contents().size()));
  // A failed open or write shows up here, through the failed flush, as std::runtime_error.
  if (!stream.flush()) throw std::runtime_error("cannot write the tiny Whisper model to " + file.string());
}

std::size_t tiny_whisper_model_tensors_offset(std::string_view model) {
  // Fixed-size part: magic 4 + header 44 + filter dimensions 8 + filters 80 × 201 × 4 = 64320, so
  // the token count is read at 64376.
  std::size_t offset = sizeof(kMagic) + 11 * sizeof(std::int32_t) + 2 * sizeof(std::int32_t) +
                       static_cast<std::size_t>(kMels) * kFftBins * sizeof(float);
  std::int32_t tokens = 0;
  std::memcpy(&tokens, model.data() + offset, sizeof tokens);
  offset += sizeof tokens;
  for (std::int32_t i = 0; i < tokens; ++i) {
    std::uint32_t length = 0;
    std::memcpy(&length, model.data() + offset, sizeof length);
    // Each token is a 4-byte length followed by that many bytes; the bytes are not checked, so
    // `model` must hold a whole written model.
    offset += sizeof length + length;
  }
  return offset;
}

std::string ggml_magic_and_noise(std::size_t size) {
  // For a size below 4 the result is still these four bytes.
  std::string bytes = "lmgg";  // 0x67676d6c, little-endian
  Random random;
  while (bytes.size() < size) bytes.push_back(static_cast<char>(random.next()));
  return bytes;
}

}  // namespace clipmora::testing
