/*
 * Reads a RIFF/WAVE file whole and walks its chunks from byte 12. The first "fmt " chunk must
 * declare 16 kHz mono 16-bit PCM, and the first "data" chunk after it is returned as floats. Any
 * other shape of file throws std::runtime_error naming the file.
 */
#include "support/wav_reader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace clipmora::testing {
namespace {

std::uint32_t u32_at(const std::string& data, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, data.data() + at, sizeof value);
  return value;
}

std::uint16_t u16_at(const std::string& data, std::size_t at) {
  std::uint16_t value = 0;
  std::memcpy(&value, data.data() + at, sizeof value);
  return value;
}

}  // namespace

std::vector<float> read_wav_16k_mono(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  const auto refuse = [&](const std::string& why) { return std::runtime_error(file.string() + ": " + why); };
  // The twelve header bytes must begin with RIFF and carry WAVE at offset 8.
  if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) {
    throw refuse("not a WAV file");
  }

  bool format_checked = false;
  std::size_t at = 12;
  while (at + 8 <= data.size()) {
    const std::string id = data.substr(at, 4);
    const std::size_t size = u32_at(data, at + 4);
    const std::size_t body = at + 8;
    if (body + size > data.size()) throw refuse("truncated chunk " + id);
    if (id == "fmt ") {
      // Checks format 1 (PCM), 1 channel, 16000 Hz, and the bits per sample at offset 14.
      if (size < 16 || u16_at(data, body) != 1 || u16_at(data, body + 2) != 1 || u32_at(data, body + 4) != 16000 ||
          u16_at(data, body + 14) != 16) {
        throw refuse("not 16 kHz mono 16-bit PCM");
      }
      format_checked = true;
    } else if (id == "data") {
      if (!format_checked) throw refuse("data before format");
      // An odd byte count drops the last byte. Each sample is divided by 32768, so -32768 gives
      // -1.0 and 32767 gives just under 1.0.
      std::vector<float> samples(size / 2);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(static_cast<std::int16_t>(u16_at(data, body + 2 * i))) / 32768.0f;
      }
      return samples;
    }
    // Chunk bodies are padded to an even length, so an odd size skips one more byte.
    at = body + size + (size % 2);
  }
  throw refuse("no data chunk");
}

}  // namespace clipmora::testing
