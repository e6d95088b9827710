#include "speech/model_file_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace clipmora {
namespace {

constexpr std::uint32_t kGgmlMagic = 0x67676d6c;  // "ggml", the first four bytes of both files

// The GGML tensor types that speech models are stored in, by their number in
// the file: elements and bytes per block.
struct TensorType {
  std::int32_t id;
  std::int64_t block_elements;
  std::int64_t block_bytes;
};
constexpr std::int32_t kF32 = 0;
constexpr std::int32_t kF16 = 1;
constexpr std::array<TensorType, 12> kTensorTypes{{
    {kF32, 1, 4},
    {kF16, 1, 2},
    {2, 32, 18},    // q4_0
    {3, 32, 20},    // q4_1
    {6, 32, 22},    // q5_0
    {7, 32, 24},    // q5_1
    {8, 32, 34},    // q8_0
    {10, 256, 84},  // q2_k
    {11, 256, 110}, // q3_k
    {12, 256, 144}, // q4_k
    {13, 256, 176}, // q5_k
    {14, 256, 210}, // q6_k
}};

const TensorType* tensor_type(std::int32_t id) {
  const auto found = std::find_if(kTensorTypes.begin(), kTensorTypes.end(), [id](const TensorType& type) {
    return type.id == id;
  });
  return found == kTensorTypes.end() ? nullptr : &*found;
}

// The type of a Whisper model's weight matrices for the file type in its
// header (the quantisation version, in the thousands, left off): f32, f16
// and the quantised types that whisper.cpp's quantizer writes.
std::optional<std::int32_t> weight_type_of(std::int32_t file_type) {
  switch (file_type) {
    case 0: return kF32;
    case 1: return kF16;
    case 2: return 2;   // q4_0
    case 3: return 3;   // q4_1
    case 7: return 8;   // q8_0
    case 8: return 6;   // q5_0
    case 9: return 7;   // q5_1
    case 10: case 11: case 12: case 13: case 14: return file_type;  // q2_k to q6_k
    default: return std::nullopt;
  }
}

using Shape = std::array<std::int64_t, 4>;  // fastest dimension first, 1 beyond the tensor's own

struct ExpectedTensor {
  std::int32_t type = kF32;
  Shape shape{1, 1, 1, 1};
  bool seen = false;
};
using TensorTable = std::map<std::string, ExpectedTensor, std::less<>>;

// Reads a model file front to back through a buffer, skipping the weights.
class ModelFileReader {
 public:
  ModelFileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  std::uint64_t remaining() const { return size_ - offset_; }

  // False when the file ends first or cannot be read.
  bool read(void* out, std::size_t count) {
    auto* bytes = static_cast<char*>(out);
    while (count > 0) {
      if (offset_ < buffer_start_ || offset_ >= buffer_start_ + buffer_.size()) {
        if (!fill()) return false;
      }
      const auto start = static_cast<std::size_t>(offset_ - buffer_start_);
      const std::size_t taken = std::min(count, buffer_.size() - start);
      std::memcpy(bytes, buffer_.data() + start, taken);
      bytes += taken;
      count -= taken;
      offset_ += taken;
    }
    return true;
  }
  bool i32(std::int32_t& value) { return read(&value, sizeof value); }
  bool u32(std::uint32_t& value) { return read(&value, sizeof value); }
  bool text(std::size_t length, std::string& out) {
    if (length > remaining()) return false;
    out.resize(length);
    return read(out.data(), length);
  }
  bool skip(std::uint64_t count) {
    if (count > remaining()) return false;
    offset_ += count;
    return true;
  }

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  bool fill() {
    buffer_.resize(kBufferBytes);
    auto got = read_file_at(fd_, offset_, buffer_.data(), buffer_.size());
    if (!got || *got == 0) return false;
    buffer_.resize(*got);
    buffer_start_ = offset_;
    return true;
  }

  int fd_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
  std::vector<char> buffer_;
  std::uint64_t buffer_start_ = 0;
};

// Reads the tensors to the end of the file: each one of the table, once, of
// its type and shape, its data within the file, and none left out.
bool tensors_match(ModelFileReader& reader, TensorTable& table) {
  constexpr std::int32_t kMaxNameBytes = 256;
  while (reader.remaining() > 0) {
    std::int32_t dimensions = 0;
    std::int32_t name_bytes = 0;
    std::int32_t type = 0;
    if (!reader.i32(dimensions) || !reader.i32(name_bytes) || !reader.i32(type)) return false;
    if (dimensions < 0 || dimensions > 4 || name_bytes <= 0 || name_bytes > kMaxNameBytes) return false;
    Shape shape{1, 1, 1, 1};
    for (std::int32_t i = 0; i < dimensions; ++i) {
      std::int32_t extent = 0;
      if (!reader.i32(extent) || extent <= 0) return false;
      shape[static_cast<std::size_t>(i)] = extent;
    }
    std::string name;
    if (!reader.text(static_cast<std::size_t>(name_bytes), name)) return false;
    const auto expected = table.find(name);
    if (expected == table.end() || expected->second.seen) return false;
    if (expected->second.type != type || expected->second.shape != shape) return false;
    expected->second.seen = true;
    // The shapes of the table are small enough for this product not to overflow.
    const TensorType* geometry = tensor_type(type);
    if (geometry == nullptr || shape[0] % geometry->block_elements != 0) return false;
    const std::int64_t bytes = shape[0] / geometry->block_elements * geometry->block_bytes * shape[1] * shape[2] * shape[3];
    if (!reader.skip(static_cast<std::uint64_t>(bytes))) return false;
  }
  return std::all_of(table.begin(), table.end(), [](const auto& entry) { return entry.second.seen; });
}

bool reads_magic(ModelFileReader& reader) {
  std::uint32_t magic = 0;
  return reader.u32(magic) && magic == kGgmlMagic;
}

// Opens the file (a regular file only) and hands a reader of it to `check`.
template <class Check>
bool check_file(const std::filesystem::path& file, Check check) {
  auto opened = open_regular_file_for_reading(file);
  if (!opened) return false;
  auto size = open_file_size(opened->get());
  if (!size) return false;
  ModelFileReader reader(opened->get(), *size);
  return check(reader);
}

// Whisper's hyper-parameters, in file order.
struct WhisperShape {
  std::int32_t vocabulary = 0;
  std::int32_t audio_context = 0;
  std::int32_t audio_state = 0;
  std::int32_t audio_heads = 0;
  std::int32_t audio_layers = 0;
  std::int32_t text_context = 0;
  std::int32_t text_state = 0;
  std::int32_t text_heads = 0;
  std::int32_t text_layers = 0;
  std::int32_t mel_bands = 0;
  std::int32_t file_type = 0;
};

bool reads_whisper_shape(ModelFileReader& reader, WhisperShape& shape) {
  for (std::int32_t* value :
       {&shape.vocabulary, &shape.audio_context, &shape.audio_state, &shape.audio_heads, &shape.audio_layers,
        &shape.text_context, &shape.text_state, &shape.text_heads, &shape.text_layers, &shape.mel_bands,
        &shape.file_type}) {
    if (!reader.i32(*value)) return false;
  }
  return true;
}

bool in_range(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

// What whisper.cpp can run: the vocabularies of the English-only, the
// multilingual and the large-v3 models (it derives its special tokens from
// the size, and reads past its language table for any other), 30-second
// windows (1,500 audio positions, 448 text positions), one state width for
// encoder and decoder that the heads divide, and a known file type.
bool is_runnable_whisper_shape(const WhisperShape& shape) {
  constexpr std::int32_t kMaxState = 4096;
  constexpr std::int32_t kMaxLayers = 64;
  constexpr std::int32_t kMaxMelBands = 256;
  const bool known_vocabulary = shape.vocabulary >= 51864 && shape.vocabulary <= 51866;
  return known_vocabulary && shape.audio_context == 1500 && shape.text_context == 448 &&
         shape.audio_state == shape.text_state && in_range(shape.audio_state, 1, kMaxState) &&
         in_range(shape.audio_heads, 1, shape.audio_state) && shape.audio_state % shape.audio_heads == 0 &&
         in_range(shape.text_heads, 1, shape.text_state) && shape.text_state % shape.text_heads == 0 &&
         in_range(shape.audio_layers, 1, kMaxLayers) && in_range(shape.text_layers, 1, kMaxLayers) &&
         in_range(shape.mel_bands, 1, kMaxMelBands) && shape.file_type >= 0 &&
         weight_type_of(shape.file_type % 1000).has_value();
}

// The mel filter bank (one row of 201 frequency bins per band) and the
// stored tokens (at most the vocabulary's size; the rest whisper.cpp makes).
bool reads_filters_and_tokens(ModelFileReader& reader, const WhisperShape& shape) {
  constexpr std::int32_t kFrequencyBins = 201;
  std::int32_t bands = 0;
  std::int32_t bins = 0;
  if (!reader.i32(bands) || !reader.i32(bins) || bands != shape.mel_bands || bins != kFrequencyBins) return false;
  if (!reader.skip(std::uint64_t{4} * static_cast<std::uint64_t>(bands) * static_cast<std::uint64_t>(bins))) {
    return false;
  }
  std::int32_t tokens = 0;
  if (!reader.i32(tokens) || !in_range(tokens, 1, shape.vocabulary)) return false;
  for (std::int32_t i = 0; i < tokens; ++i) {
    std::uint32_t length = 0;
    if (!reader.u32(length) || !reader.skip(length)) return false;
  }
  return true;
}

TensorTable whisper_tensors(const WhisperShape& shape) {
  const std::int32_t weights = *weight_type_of(shape.file_type % 1000);
  const std::int32_t convolutions = weights == kF32 ? kF32 : kF16;
  const std::int64_t s = shape.audio_state;
  TensorTable table;
  const auto add = [&table](std::string name, std::int32_t type, Shape tensor_shape) {
    table.emplace(std::move(name), ExpectedTensor{type, tensor_shape});
  };
  const auto add_vector = [&](const std::string& name) { add(name, kF32, {s, 1, 1, 1}); };
  const auto add_attention = [&](const std::string& prefix) {
    add(prefix + ".query.weight", weights, {s, s, 1, 1});
    add_vector(prefix + ".query.bias");
    add(prefix + ".key.weight", weights, {s, s, 1, 1});
    add(prefix + ".value.weight", weights, {s, s, 1, 1});
    add_vector(prefix + ".value.bias");
    add(prefix + ".out.weight", weights, {s, s, 1, 1});
    add_vector(prefix + ".out.bias");
  };
  const auto add_layer = [&](const std::string& prefix, bool cross_attention) {
    add_vector(prefix + "mlp_ln.weight");
    add_vector(prefix + "mlp_ln.bias");
    add(prefix + "mlp.0.weight", weights, {s, 4 * s, 1, 1});
    add(prefix + "mlp.0.bias", kF32, {4 * s, 1, 1, 1});
    add(prefix + "mlp.2.weight", weights, {4 * s, s, 1, 1});
    add_vector(prefix + "mlp.2.bias");
    add_vector(prefix + "attn_ln.weight");
    add_vector(prefix + "attn_ln.bias");
    add_attention(prefix + "attn");
    if (cross_attention) {
      add_vector(prefix + "cross_attn_ln.weight");
      add_vector(prefix + "cross_attn_ln.bias");
      add_attention(prefix + "cross_attn");
    }
  };

  add("encoder.positional_embedding", kF32, {s, shape.audio_context, 1, 1});
  add("encoder.conv1.weight", convolutions, {3, shape.mel_bands, s, 1});
  add("encoder.conv1.bias", kF32, {1, s, 1, 1});
  add("encoder.conv2.weight", convolutions, {3, s, s, 1});
  add("encoder.conv2.bias", kF32, {1, s, 1, 1});
  add_vector("encoder.ln_post.weight");
  add_vector("encoder.ln_post.bias");
  for (std::int32_t layer = 0; layer < shape.audio_layers; ++layer) {
    add_layer("encoder.blocks." + std::to_string(layer) + ".", false);
  }
  add("decoder.positional_embedding", kF32, {s, shape.text_context, 1, 1});
  add("decoder.token_embedding.weight", weights, {s, shape.vocabulary, 1, 1});
  add_vector("decoder.ln.weight");
  add_vector("decoder.ln.bias");
  for (std::int32_t layer = 0; layer < shape.text_layers; ++layer) {
    add_layer("decoder.blocks." + std::to_string(layer) + ".", true);
  }
  return table;
}

// The Silero detector as whisper.cpp's converter writes it and its graph
// expects it: 512-sample windows with 64 samples of context, four encoder
// convolutions (input, output channels, kernel), an LSTM of 128 and a final
// convolution to one probability.
struct DetectorLayer {
  std::int32_t input_channels;
  std::int32_t output_channels;
  std::int32_t kernel;
};
constexpr std::int32_t kDetectorContext = 64;
constexpr std::array<DetectorLayer, 4> kDetectorLayers{{{129, 128, 3}, {128, 64, 3}, {64, 64, 3}, {64, 128, 3}}};
constexpr std::int32_t kDetectorLstm = 128;
constexpr std::int32_t kMaxDetectorTypeBytes = 256;

bool reads_detector_shape(ModelFileReader& reader) {
  std::int32_t type_bytes = 0;
  if (!reader.i32(type_bytes) || !in_range(type_bytes, 1, kMaxDetectorTypeBytes)) return false;
  if (!reader.skip(static_cast<std::uint64_t>(type_bytes))) return false;
  std::int32_t version[3] = {};
  for (std::int32_t& part : version) {
    if (!reader.i32(part)) return false;
  }
  const auto reads = [&reader](std::int32_t expected) {
    std::int32_t value = 0;
    return reader.i32(value) && value == expected;
  };
  if (!reads(kVoiceDetectorWindowSamples) || !reads(kDetectorContext) ||
      !reads(static_cast<std::int32_t>(kDetectorLayers.size()))) {
    return false;
  }
  for (const DetectorLayer& layer : kDetectorLayers) {
    if (!reads(layer.input_channels) || !reads(layer.output_channels) || !reads(layer.kernel)) return false;
  }
  return reads(kDetectorLstm) && reads(kDetectorLstm) && reads(kDetectorLstm) && reads(1);
}

TensorTable detector_tensors() {
  TensorTable table;
  table.emplace("_model.stft.forward_basis_buffer", ExpectedTensor{kF16, {256, 1, 258, 1}});
  for (std::size_t i = 0; i < kDetectorLayers.size(); ++i) {
    const DetectorLayer& layer = kDetectorLayers[i];
    const std::string prefix = "_model.encoder." + std::to_string(i) + ".reparam_conv.";
    table.emplace(prefix + "weight", ExpectedTensor{kF16, {layer.kernel, layer.input_channels, layer.output_channels, 1}});
    table.emplace(prefix + "bias", ExpectedTensor{kF32, {layer.output_channels, 1, 1, 1}});
  }
  for (const char* gates : {"ih", "hh"}) {
    table.emplace(std::string("_model.decoder.rnn.weight_") + gates,
                  ExpectedTensor{kF32, {kDetectorLstm, 4 * kDetectorLstm, 1, 1}});
    table.emplace(std::string("_model.decoder.rnn.bias_") + gates, ExpectedTensor{kF32, {4 * kDetectorLstm, 1, 1, 1}});
  }
  table.emplace("_model.decoder.decoder.2.weight", ExpectedTensor{kF16, {kDetectorLstm, 1, 1, 1}});
  table.emplace("_model.decoder.decoder.2.bias", ExpectedTensor{kF32, {1, 1, 1, 1}});
  return table;
}

}  // namespace

bool is_loadable_whisper_model(const std::filesystem::path& file) {
  return check_file(file, [](ModelFileReader& reader) {
    WhisperShape shape;
    if (!reads_magic(reader) || !reads_whisper_shape(reader, shape) || !is_runnable_whisper_shape(shape)) return false;
    if (!reads_filters_and_tokens(reader, shape)) return false;
    TensorTable tensors = whisper_tensors(shape);
    return tensors_match(reader, tensors);
  });
}

bool is_loadable_voice_detector(const std::filesystem::path& file) {
  return check_file(file, [](ModelFileReader& reader) {
    if (!reads_magic(reader) || !reads_detector_shape(reader)) return false;
    TensorTable tensors = detector_tensors();
    return tensors_match(reader, tensors);
  });
}

}  // namespace clipmora
