/*
 * Implements the output channel with a receiver that first spins on two atomics, the has_lines
 * flag and the sender count, and only then locks and sleeps on the condition variable. Senders
 * notify only when the receiver has marked itself sleeping, so a busy writer costs them no
 * wake-up. next_line takes the whole queue in one swap and serves it line by line. The last
 * sender's release ends next_line, and close makes later sends discard their lines.
 */
#include "server/output_channel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/pipes.h"
#include "platform/spin_wait.h"

namespace clipmora {

void write_output_lines(OutputReceiver receiver, int output_fd) {
  while (auto line = receiver.next_line()) {
    line->push_back('\n');
    // Closing the receiver on a failed write stops senders from queueing lines that would never be
    // written.
    if (!write_all(output_fd, *line)) {
      receiver.close();
      return;
    }
  }
}

struct OutputChannelState {
  std::mutex mutex;
  std::condition_variable line_queued;
  std::deque<std::string> lines;
  std::atomic<bool> has_lines{false};  // !lines.empty(), for a receiver that watches without the lock
  std::atomic<std::size_t> senders{0};
  // Set and read only under the mutex, so a send either sees it and notifies, or queues its line
  // before the receiver's wait checks the queue.
  bool receiver_sleeping = false;
  bool receiver_closed = false;
};

OutputSender::OutputSender(std::shared_ptr<OutputChannelState> state) : state_(std::move(state)) {
  state_->senders.fetch_add(1, std::memory_order_relaxed);
}

OutputSender::OutputSender(const OutputSender& other) : state_(other.state_) {
  if (state_) state_->senders.fetch_add(1, std::memory_order_relaxed);
}

OutputSender& OutputSender::operator=(OutputSender other) noexcept {
  release();
  state_ = std::move(other.state_);
  return *this;
}

OutputSender::~OutputSender() { release(); }

void OutputSender::release() {
  if (!state_) return;
  if (state_->senders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Taking the lock orders this with a receiver about to sleep.
    { std::lock_guard lock(state_->mutex); }
    state_->line_queued.notify_one();
  }
  state_.reset();
}

void OutputSender::send(std::string line) const {
  bool wake;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_closed) return;
    state_->lines.push_back(std::move(line));
    state_->has_lines.store(true, std::memory_order_release);
    wake = state_->receiver_sleeping;
  }
  if (wake) state_->line_queued.notify_one();
}

std::size_t OutputSender::queued_line_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines.size();
}

OutputReceiver::OutputReceiver(std::shared_ptr<OutputChannelState> state) : state_(std::move(state)) {}

std::optional<std::string> OutputReceiver::next_line() {
  if (taken_.empty()) {
    spin_until([this] {
      return state_->has_lines.load(std::memory_order_acquire) || state_->senders.load(std::memory_order_acquire) == 0;
    });
    std::unique_lock lock(state_->mutex);
    state_->receiver_sleeping = true;
    // The predicate is checked under the lock before any sleep, so when the spin already saw a
    // line or the last release, the receiver does not sleep.
    state_->line_queued.wait(lock, [this] { return !state_->lines.empty() || state_->senders == 0; });
    state_->receiver_sleeping = false;
    // Example: three lines queued during a slow write are all taken here, and the next two calls
    // return the rest without locking.
    taken_.swap(state_->lines);
    state_->has_lines.store(false, std::memory_order_relaxed);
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
