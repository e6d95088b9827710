#include "gtk/in_flight_budget.h"

#include <algorithm>

namespace clipmora {

bool InFlightBudget::count_sent(std::uint64_t bytes) {
  sent_ += bytes;
  return sent_ - marked_ >= kMarkerSpacing;
}

std::uint64_t InFlightBudget::marker_sent(Clock::time_point at) {
  marked_ = sent_;
  unanswered_.push_back({sent_, at});
  return sent_;
}

void InFlightBudget::marker_answered(std::uint64_t sent) {
  taken_ = std::max(taken_, sent);
  // Markers are answered in the order they were sent; one that failed may
  // come earlier or later, and counts for those before it.
  while (!unanswered_.empty() && unanswered_.front().sent <= taken_) unanswered_.pop_front();
}

bool InFlightBudget::must_wait(Clock::time_point now) const {
  const std::uint64_t in_flight = sent_ - taken_;
  if (in_flight < kLeastInFlight) return false;
  if (in_flight >= kMostInFlight) return true;
  // Above the least, a marker follows some of the bytes on their way (one
  // follows every kMarkerSpacing of them), and its answer lets them go on.
  return !unanswered_.empty() && now - unanswered_.front().at >= kQueueDelay;
}

}  // namespace clipmora
