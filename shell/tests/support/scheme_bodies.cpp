/*
 * Turns a scheme response into the bytes it carries, whether it holds text or an open file.
 */
#include "support/scheme_bodies.h"

#include <variant>

#include "platform/files.h"

namespace clipmora::testing {

std::string body_bytes(const SchemeResponse& response) {
  if (const auto* text = std::get_if<std::string>(&response.body)) return *text;
  const auto& file = std::get<FileBody>(response.body);
  std::string bytes(file.length, '\0');
  const auto read = read_file_at(file.file.get(), 0, bytes.data(), bytes.size());
  if (!read) return "<unreadable: " + read.error() + ">";
  // A short read shrinks the buffer to the bytes actually read.
  bytes.resize(*read);
  return bytes;
}

}  // namespace clipmora::testing
