#pragma once

// The single writer of the engine's standard output.

#include "server/output_channel.h"

namespace clipmora {

// Writes every line of the channel to `output_fd`, each followed by a line
// feed and written through at once, until every sender is gone and the
// channel is empty. A failed write ends the writer silently: that line and
// every later one are lost.
void write_output_lines(OutputReceiver receiver, int output_fd);

}  // namespace clipmora
