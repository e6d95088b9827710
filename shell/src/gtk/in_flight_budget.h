#pragma once

// How much of the file bodies sent to a view may be on its way to the
// view's web process, not yet taken in (gtk/body_pacing.h): as much as that
// process takes in within kQueueDelay, judged by the markers sent between
// the bodies' bytes.
//
// Every message to the page waits behind the bytes on their way, the
// answers to the page's calls among them. A fixed number of bytes suits no
// machine: what a web process that shows large frames takes in a tenth of
// a second ranges from 2 MB on a busy machine to 15 MB on an idle one, and
// the bodies go on only as fast as that number of bytes comes back, once
// per round trip of a marker, which takes tens of ms on a busy machine.
// So bytes go on while the oldest marker not yet answered was sent less
// than kQueueDelay ago (the bytes before it have waited no longer), between
// kLeastInFlight, which go on however slowly the web process answers, and
// kMostInFlight, which bounds what a call waits behind even when the web
// process answers at once.
//
// Main thread only; times are the caller's, so that tests can set them.

#include <chrono>
#include <cstdint>
#include <deque>

namespace clipmora {

class InFlightBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // On a busy machine the markers come back later than kQueueDelay even
  // while the web process keeps up: a few MB keep it busy between them
  // without holding a call behind more than the kMostInFlight would.
  static constexpr std::uint64_t kLeastInFlight = std::uint64_t{4} << 20;
  static constexpr std::uint64_t kMostInFlight = std::uint64_t{8} << 20;
  static constexpr std::chrono::milliseconds kQueueDelay{100};
  // A marker follows every this many bytes, so that the time the web
  // process takes to answer is known closely enough to keep it busy.
  static constexpr std::uint64_t kMarkerSpacing = std::uint64_t{256} << 10;

  // Counts bytes WebKit has read of a body; true when a marker is due.
  bool count_sent(std::uint64_t bytes);
  // A marker sent `at`, after every byte counted so far; answers those
  // bytes, which marker_answered() is given back.
  std::uint64_t marker_sent(Clock::time_point at);
  // The web process has taken in the bytes sent before a marker (or will
  // take in nothing more: its marker failed).
  void marker_answered(std::uint64_t sent);
  // True while no more bytes may go on at `now`.
  bool must_wait(Clock::time_point now) const;

 private:
  struct Marker {
    std::uint64_t sent;
    Clock::time_point at;
  };

  std::uint64_t sent_ = 0;    // bytes read of every body so far
  std::uint64_t marked_ = 0;  // where the last marker was sent
  std::uint64_t taken_ = 0;   // bytes before the last marker answered
  std::deque<Marker> unanswered_;
};

}  // namespace clipmora
