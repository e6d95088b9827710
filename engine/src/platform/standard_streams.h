#pragma once

// The engine's own standard streams.

#include <string_view>

namespace clipmora {

inline constexpr int kStandardInputFd = 0;
inline constexpr int kStandardOutputFd = 1;
inline constexpr int kStandardErrorFd = 2;

// A write to a pipe whose reader has gone then fails with an error instead
// of ending the process.
void ignore_broken_pipe_signal();

// Writes the text whole, in one write where the system allows; failures are
// ignored (nobody reads the engine's standard error for sure).
void write_standard_error(std::string_view text);

}  // namespace clipmora
