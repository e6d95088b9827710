/*
 * Sets SIGPIPE to be ignored for the process, and writes text to descriptor 2 through write_all,
 * discarding its result.
 */
#include "platform/standard_streams.h"

#include <csignal>
#include <unistd.h>

#include "platform/pipes.h"

namespace clipmora {

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

void write_standard_error(std::string_view text) { (void)write_all(kStandardErrorFd, text); }

}  // namespace clipmora
