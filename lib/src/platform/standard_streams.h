#pragma once

// The process's own standard streams.

#include <string_view>

namespace clipmora {

inline constexpr int kStandardInputFd = 0;
inline constexpr int kStandardOutputFd = 1;
inline constexpr int kStandardErrorFd = 2;

// Puts the null device on each of descriptors 0 to 2 that is closed, so that
// no file the process opens later takes one of their numbers (and receives
// what is written to standard error). Called first thing at start-up.
void open_missing_standard_streams();

// Keeps the protocol stream away from every library in the process: answers
// a private duplicate of standard output (closed on exec) for the program's
// own lines, and points descriptor 1 at standard error, so that whatever a
// library prints to standard output lands there. Answers descriptor 1 itself
// when no duplicate can be made. Called at start-up, before any thread.
int take_protocol_output();

// A write to a pipe whose reader has gone then fails with an error instead
// of ending the process.
void ignore_broken_pipe_signal();

// Writes the text whole, in one write where the system allows; failures are
// ignored (nobody reads this standard error for sure).
void write_standard_error(std::string_view text);

}  // namespace clipmora
