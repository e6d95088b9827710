#pragma once

// The pace at which the file bodies of scheme answers go to a page, counted
// together for each web view.
//
// WebKit passes every piece it reads of a body on to the page's web process
// at once, without waiting for that process to take it in, and that process
// takes pieces in far more slowly than a file is read: unpaced, a file of a
// gigabyte or a thousand images at once would queue up in the shell's memory
// and hold every later message to the page, the answers to its calls among
// them, behind themselves. So all the bodies sent to one view share one
// budget of bytes in flight (gtk/in_flight_budget.h): after every few
// hundred KB read of any of them the pacing sends the web process a marker
// (an empty script in a script world of its own, which that process
// answers only after every piece sent before it), and a body reads on only
// while the bytes not yet taken in, and the time the oldest marker has
// waited for its answer, are within the budget.
//
// The bodies held whole in memory (files of up to a MB, the frames and
// thumbnails a page shows) go one after another, each whole before the next
// begins; the bodies streamed from their files go beside them. While many
// large images are partly there, the web process decodes what it has of
// them on threads of its own, and its main thread waits for those: sent
// sixteen at a time, a page of 1,500 frames of 800 KB keeps that thread
// waiting half the time and comes at half the pace of a loopback HTTP
// server, whose frames reach it whole; sent one after another, as fast.
//
// Main thread only.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "gtk/in_flight_budget.h"

namespace clipmora {

class BodyPacing : public std::enable_shared_from_this<BodyPacing> {
 public:
  // The pacing of the bodies sent to `view`, made on its first use and kept
  // as long as the view.
  static std::shared_ptr<BodyPacing> of(WebKitWebView* view);

  explicit BodyPacing(WebKitWebView* view);
  ~BodyPacing();
  BodyPacing(const BodyPacing&) = delete;
  BodyPacing& operator=(const BodyPacing&) = delete;

  // True while the web process has the whole budget yet to take in; never
  // once the view has gone.
  bool must_wait() const;
  // A body held whole in memory joins the queue of those sent one after
  // another; answers its place, for may_send() and done_sending().
  std::uint64_t queue_whole_body();
  // True when the body at `place` (0 for a streamed body) may be sent now:
  // no whole body before it is still being sent; always once the view has
  // gone.
  bool may_send(std::uint64_t place) const;
  // The body at `place` has been sent whole, or will be sent no more (its
  // read was cancelled, its stream has gone): the next may go, from the
  // main loop.
  void done_sending(std::uint64_t place);
  // Counts bytes WebKit has read of a body.
  void count_sent(std::uint64_t bytes);
  // Calls `resume` once the body at `place` may read on (the budget allows
  // it and may_send(place) holds), in the order the waits began. Answers the
  // wait's number, for forget().
  std::uint64_t wait(std::function<void()> resume, std::uint64_t place = 0);
  // Drops a wait that has not been resumed (its read was cancelled).
  void forget(std::uint64_t wait);
  // Keeps `held` until the web process has answered a marker sent now, and
  // with it everything it said before: a body whose load was cancelled
  // keeps its turn until the shell has heard why (the page leaving its
  // document, say, which the web process reports after stopping its loads).
  void keep_until_heard(std::shared_ptr<void> held);

 private:
  void send_marker(std::shared_ptr<void> held = nullptr);
  void on_marker_answered(std::uint64_t sent);
  void resume_waits();
  bool view_gone() const;

  struct Wait {
    std::uint64_t number;
    std::uint64_t place;
    std::function<void()> resume;
  };

  GWeakRef view_;
  InFlightBudget budget_;
  std::deque<Wait> waits_;
  std::uint64_t last_wait_ = 0;
  // The whole bodies that have not been sent whole yet, in their order.
  std::deque<std::uint64_t> whole_bodies_;
  std::uint64_t last_place_ = 0;
};

}  // namespace clipmora
