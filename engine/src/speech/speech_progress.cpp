/*
 * Formats a number of seconds with one decimal place.
 */
#include "speech/speech_progress.h"

#include <cstdio>

namespace clipmora {

std::string seconds_text(double seconds) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
  // Output longer than 63 characters, such as 1e300 printed in full, is formatted again into a
  // string of the exact length.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.1f", seconds);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace clipmora
