#pragma once

// The engine from its process entry to the end of its input.

#include <string>
#include <vector>

namespace clipmora {

// The process entry: gives closed standard streams the null device, moves
// the protocol off descriptor 1 (see take_protocol_output), lets SIGTERM and
// SIGINT end the engine as the end of its input does, and runs the engine;
// never returns.
[[noreturn]] void start_engine_runtime(int argc, char** argv);

// Reads the three folders (exit status 2 with a message on standard error
// when one is missing) and the deployment settings (a broken settings file
// leaves the built-in values in force and is reported in the application
// log), loads the installed tool folders, removes what the renders of killed
// engines left in the data folder, makes the render job registry,
// starts the writer, queues the ready line, writes the start-up log entry,
// then serves requests until the input ends, or `termination_fd` (-1 for
// none) becomes readable, and exits with status 0. The protocol lines go to
// `protocol_output`.
[[noreturn]] void run_engine(const std::vector<std::string>& arguments, int protocol_output, int termination_fd);

}  // namespace clipmora
