#pragma once

// Progress of one speech recognition run: a percent (0 to 100) and a message,
// sent to the hook that the caller gives. The hook is called on the
// recognition thread, also from inside whisper.cpp's progress callback.

#include <cstdint>
#include <functional>
#include <string>

namespace clipmora {

using SpeechProgressHook = std::function<void(std::uint8_t percent, const std::string& message)>;

// Seconds with one decimal place ("12.3"), from the exact binary value.
std::string seconds_text(double seconds);

}  // namespace clipmora
