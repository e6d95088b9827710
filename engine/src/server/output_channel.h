#pragma once

// The engine's output channel: an unbounded first-in first-out queue of
// complete output lines (one compact JSON object each, without the line
// feed), with any number of senders and one receiver, the writer.

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace clipmora {

struct OutputChannelState;

// A sending end. Copies share the channel; the channel stays open while any
// sender exists. Sending never waits and never fails: once the writer has
// ended, lines are discarded.
class OutputSender {
 public:
  OutputSender() = default;
  explicit OutputSender(std::shared_ptr<OutputChannelState> state);
  OutputSender(const OutputSender& other);
  OutputSender(OutputSender&& other) noexcept = default;
  OutputSender& operator=(OutputSender other) noexcept;
  ~OutputSender();

  void send(std::string line) const;
  // The lines waiting for the writer; none once it has ended.
  std::size_t queued_line_count() const;
  // Gives up this sender now.
  void release();

 private:
  std::shared_ptr<OutputChannelState> state_;
};

// The receiving end, owned by the writer.
class OutputReceiver {
 public:
  explicit OutputReceiver(std::shared_ptr<OutputChannelState> state);

  // The next line, waiting for one; nothing once every sender is gone and
  // every queued line has been taken.
  std::optional<std::string> next_line();
  // The writer has ended: queued and later lines are discarded.
  void close();

 private:
  std::shared_ptr<OutputChannelState> state_;
  std::deque<std::string> taken_;
};

struct OutputChannel {
  OutputSender sender;
  OutputReceiver receiver;
};

OutputChannel make_output_channel();

// The single writer of the engine's standard output.
// Writes every line of the channel to `output_fd`, each followed by a line
// feed and written through at once, until every sender is gone and the
// channel is empty. A failed write ends the writer silently: that line and
// every later one are lost.
void write_output_lines(OutputReceiver receiver, int output_fd);

}  // namespace clipmora
