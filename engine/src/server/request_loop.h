#pragma once

// The engine's input loop: every readable request line becomes a task of its
// own, and the loop never waits for one to finish.

#include "platform/input_lines.h"
#include "server/output_channel.h"
#include "server/serve_request.h"

namespace clipmora {

// Reads requests until the input ends (end of file, a read error, or a line
// that is not valid UTF-8). Blank lines are skipped; an unreadable line is
// reported on standard error and gets no reply. At the end it cancels every
// request still running (those queue no reply), waits until all have
// stopped, and gives up `main_sender`. After a request line of several
// megabytes the memory it took is handed back to the system.
void run_input_loop(InputLineReader& input, OutputSender main_sender, const RequestServices& services);

}  // namespace clipmora
