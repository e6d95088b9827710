/*
 * Refuses any chunk longer than the bytes still expected, then hashes it and writes it at offset
 * plus bytes received; received_ grows only after the write succeeds.
 */
#include "downloads/hashed_file_writer.h"

#include "platform/files.h"

namespace clipmora {

std::optional<HashedFileWriter::ChunkRefused> HashedFileWriter::take(std::string_view chunk) {
  if (chunk.empty()) return std::nullopt;
  // received_ never exceeds expected_size_, so the subtraction cannot wrap.
  if (chunk.size() > expected_size_ - received_) return ChunkRefused{Refusal::too_long, {}};
  hasher_.update(chunk);
  if (auto written = write_at(fd_, offset_ + received_, chunk); !written) {
    return ChunkRefused{Refusal::not_written, written.error()};
  }
  received_ += chunk.size();
  return std::nullopt;
}

}  // namespace clipmora
