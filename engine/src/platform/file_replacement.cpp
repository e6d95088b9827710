/*
 * Carries out a whole-file replacement as create, write and flush, then rename. Each failure is
 * tagged with its step and the system's error text.
 */
#include "platform/file_replacement.h"

#include <system_error>

#include "platform/files.h"
#include "platform/pipes.h"

namespace clipmora {
namespace {

// Removal errors are ignored, so the reported cause stays the failed step's own.
FileReplacementFailure removing(const std::filesystem::path& temporary, FileReplacementStep step, std::string cause) {
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return FileReplacementFailure{step, std::move(cause)};
}

}  // namespace

std::optional<FileReplacementFailure> replace_file_through(const std::filesystem::path& temporary,
                                                           const std::filesystem::path& target,
                                                           std::string_view bytes) {
  auto file = create_truncated_file(temporary);
  // Nothing is removed here, since the temporary file was never opened.
  if (!file) return FileReplacementFailure{FileReplacementStep::create, file.error()};
  if (auto written = write_all(file->get(), bytes); !written) {
    return removing(temporary, FileReplacementStep::write, written.error());
  }
  // A failed flush is reported under the write step too.
  if (auto flushed = flush_to_disk(file->get()); !flushed) {
    return removing(temporary, FileReplacementStep::write, flushed.error());
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) return removing(temporary, FileReplacementStep::rename, error.message());
  return std::nullopt;
}

}  // namespace clipmora
