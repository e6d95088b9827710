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
  // Counts bytes WebKit has read of a body.
  void count_sent(std::uint64_t bytes);
  // Calls `resume` once a body may read on, in the order the waits began.
  // Answers the wait's number, for forget().
  std::uint64_t wait(std::function<void()> resume);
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

  GWeakRef view_;
  InFlightBudget budget_;
  std::deque<std::pair<std::uint64_t, std::function<void()>>> waits_;
  std::uint64_t last_wait_ = 0;
};

}  // namespace clipmora
