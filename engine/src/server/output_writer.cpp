/*
 * Drains the channel to the descriptor line by line, closing the receiver on the first failed
 * write.
 */
#include "server/output_writer.h"

#include "platform/pipes.h"

namespace clipmora {

void write_output_lines(OutputReceiver receiver, int output_fd) {
  while (auto line = receiver.next_line()) {
    line->push_back('\n');
    if (!write_all(output_fd, *line)) {
      receiver.close();
      return;
    }
  }
}

}  // namespace clipmora
