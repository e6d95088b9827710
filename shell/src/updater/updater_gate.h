#pragma once

// One installation at a time: the gate is set while an installation runs,
// and a second installation that finds it set is refused, not queued.

#include <atomic>
#include <optional>

namespace clipmora {

class UpdaterGate {
 public:
  // The running installation's hold on the gate: dropping it clears the
  // gate, on every way out of the installation (a failure, its end, its
  // abandonment), unless it is kept until the process ends.
  class Hold {
   public:
    explicit Hold(UpdaterGate& gate) : gate_(&gate) {}
    Hold(Hold&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      if (gate_ != nullptr) gate_->set_.store(false);
    }
    // The installation ends in the process's restart: no other may start
    // meanwhile.
    void keep_until_exit() { gate_ = nullptr; }

   private:
    UpdaterGate* gate_;
  };

  // Sets the gate when it is clear (compare-and-swap); none when another
  // installation holds it.
  std::optional<Hold> try_take() {
    bool expected = false;
    if (!set_.compare_exchange_strong(expected, true)) return std::nullopt;
    return std::optional<Hold>(std::in_place, *this);
  }

 private:
  std::atomic<bool> set_{false};
};

}  // namespace clipmora
