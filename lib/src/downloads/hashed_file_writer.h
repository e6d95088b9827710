#pragma once

// The body of a download written to its file as the chunks arrive, never
// held in memory: each chunk is checked against the number of bytes
// expected before anything of it is written, then written at its place in
// the file and hashed. Both programs stream their downloads through it
// (component parts, release files); each names the refusals in its own words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/sha256.h"

namespace clipmora {

class HashedFileWriter {
 public:
  enum class Refusal {
    too_long,     // the chunk would take the body past the expected size; nothing of it was written
    not_written,  // the file refused the bytes (`cause` holds the system's text)
  };
  struct ChunkRefused {
    Refusal refusal;
    std::string cause;
  };

  // Writes the body into the open file `fd` from `offset` on (positioned
  // writes, so several writers may fill disjoint ranges of one file), at
  // most `expected_size` bytes in all.
  HashedFileWriter(int fd, std::uint64_t offset, std::uint64_t expected_size)
      : fd_(fd), offset_(offset), expected_size_(expected_size) {}

  // Takes the next chunk of the body; an empty chunk changes nothing.
  std::optional<ChunkRefused> take(std::string_view chunk);

  // The bytes taken so far.
  std::uint64_t received() const { return received_; }
  // The SHA-256 of the bytes taken, as 64 lower-case hexadecimal digits;
  // the writer takes nothing more afterwards.
  std::string finish_hex() { return sha256_hex(hasher_.finish()); }

 private:
  int fd_;
  std::uint64_t offset_;
  std::uint64_t expected_size_;
  std::uint64_t received_ = 0;
  Sha256 hasher_;
};

}  // namespace clipmora
