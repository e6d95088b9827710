/*
 * Implements a mutex-guarded line queue shared by counted senders and one receiver. Each sender
 * copy adds to the count under the lock, send appends a line and wakes the receiver, and next_line
 * takes the whole queue at once and hands the lines out one by one. The receiver sees the end once
 * the count reaches zero and both queues are empty, and close makes later sends drop their lines.
 */
#include "rpc/output_channel.h"

#include <condition_variable>
#include <mutex>

namespace clipmora {

struct OutputChannelState {
  std::mutex mutex;
  std::condition_variable line_queued;
  std::deque<std::string> lines;
  // A sender whose state is null is not counted, which is why the copy constructor and release
  // check for it.
  std::size_t senders = 0;
  bool receiver_closed = false;
};

OutputSender::OutputSender(std::shared_ptr<OutputChannelState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

OutputSender::OutputSender(const OutputSender& other) : state_(other.state_) {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

OutputSender& OutputSender::operator=(OutputSender other) noexcept {
  release();
  // The share held by other moves here, so the count stays the same and other's destructor
  // releases nothing.
  state_ = std::move(other.state_);
  return *this;
}

OutputSender::~OutputSender() { release(); }

void OutputSender::release() {
  if (!state_) return;
  bool last;
  {
    std::lock_guard lock(state_->mutex);
    last = --state_->senders == 0;
  }
  if (last) state_->line_queued.notify_one();
  state_.reset();
}

void OutputSender::send(std::string line) const {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_closed) return;
    state_->lines.push_back(std::move(line));
  }
  state_->line_queued.notify_one();
}

OutputReceiver::OutputReceiver(std::shared_ptr<OutputChannelState> state) : state_(std::move(state)) {}

std::optional<std::string> OutputReceiver::next_line() {
  if (taken_.empty()) {
    std::unique_lock lock(state_->mutex);
    state_->line_queued.wait(lock, [this] { return !state_->lines.empty() || state_->senders == 0; });
    taken_.swap(state_->lines);
  }
  if (taken_.empty()) return std::nullopt;
  std::string line = std::move(taken_.front());
  taken_.pop_front();
  return line;
}

void OutputReceiver::close() {
  taken_.clear();
  std::lock_guard lock(state_->mutex);
  state_->receiver_closed = true;
  state_->lines.clear();
}

OutputChannel make_output_channel() {
  auto state = std::make_shared<OutputChannelState>();
  return OutputChannel{OutputSender(state), OutputReceiver(state)};
}

}  // namespace clipmora
