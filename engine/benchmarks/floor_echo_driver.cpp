// The floor of the round-trip measurement: a bare program that reads lines
// the way the engine does and writes one short reply line per input line,
// each with its own write.

#include <string_view>

#include "platform/pipes.h"
#include "platform/standard_streams.h"
#include "platform/input_lines.h"

int main() {
  using namespace clipmora;
  constexpr std::string_view kReply = "{\"id\":0,\"ok\":null}\n";
  InputLineReader input(kStandardInputFd);
  while (input.next_line()) {
    if (!write_all(kStandardOutputFd, kReply)) return 1;
  }
  return 0;
}
