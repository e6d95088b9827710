#include "gtk/body_pacing.h"

#include <algorithm>

namespace clipmora {

namespace {

// The markers run in a script world of their own, apart from the page's.
constexpr char kMarkerWorld[] = "clipmora-body-pacing";
// Where a view keeps its pacing.
constexpr char kPacingKey[] = "clipmora-body-pacing";

// A marker on its way: the pacing it reports to, the bytes sent before it
// and what it keeps until it is answered.
struct Marker {
  std::shared_ptr<BodyPacing> pacing;
  std::uint64_t sent;
  std::shared_ptr<void> held;
};

}  // namespace

std::shared_ptr<BodyPacing> BodyPacing::of(WebKitWebView* view) {
  if (auto* kept = static_cast<std::shared_ptr<BodyPacing>*>(g_object_get_data(G_OBJECT(view), kPacingKey))) {
    return *kept;
  }
  auto pacing = std::make_shared<BodyPacing>(view);
  // When the view goes, nothing is left to wait for.
  g_object_set_data_full(G_OBJECT(view), kPacingKey, new std::shared_ptr<BodyPacing>(pacing), [](gpointer kept) {
    auto* last = static_cast<std::shared_ptr<BodyPacing>*>(kept);
    (*last)->resume_waits();
    delete last;
  });
  return pacing;
}

BodyPacing::BodyPacing(WebKitWebView* view) { g_weak_ref_init(&view_, view); }

BodyPacing::~BodyPacing() { g_weak_ref_clear(&view_); }

bool BodyPacing::view_gone() const {
  gpointer view = g_weak_ref_get(const_cast<GWeakRef*>(&view_));
  if (view == nullptr) return true;
  g_object_unref(view);
  return false;
}

bool BodyPacing::must_wait() const { return budget_.must_wait(InFlightBudget::Clock::now()) && !view_gone(); }

std::uint64_t BodyPacing::queue_whole_body() {
  whole_bodies_.push_back(++last_place_);
  return last_place_;
}

bool BodyPacing::may_send(std::uint64_t place) const {
  return place == 0 || whole_bodies_.empty() || whole_bodies_.front() == place || view_gone();
}

void BodyPacing::done_sending(std::uint64_t place) {
  const bool was_sending = !whole_bodies_.empty() && whole_bodies_.front() == place;
  std::erase(whole_bodies_, place);
  if (!was_sending) return;
  // Called while a stream reads or goes away: the next body reads on once
  // that is over.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer pacing) -> gboolean {
        (*static_cast<std::shared_ptr<BodyPacing>*>(pacing))->resume_waits();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<BodyPacing>(shared_from_this()),
      [](gpointer pacing) { delete static_cast<std::shared_ptr<BodyPacing>*>(pacing); });
}

void BodyPacing::count_sent(std::uint64_t bytes) {
  if (budget_.count_sent(bytes)) send_marker();
}

std::uint64_t BodyPacing::wait(std::function<void()> resume, std::uint64_t place) {
  waits_.push_back({++last_wait_, place, std::move(resume)});
  return last_wait_;
}

void BodyPacing::forget(std::uint64_t wait) {
  std::erase_if(waits_, [wait](const Wait& waiting) { return waiting.number == wait; });
}

void BodyPacing::keep_until_heard(std::shared_ptr<void> held) { send_marker(std::move(held)); }

void BodyPacing::send_marker(std::shared_ptr<void> held) {
  gpointer view = g_weak_ref_get(&view_);
  // Without a view nothing more is to be heard.
  if (view == nullptr) return;
  const std::uint64_t sent = budget_.marker_sent(InFlightBudget::Clock::now());
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view), "0", 1, kMarkerWorld, nullptr, nullptr,
      [](GObject* from, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Marker> marker(static_cast<Marker*>(data));
        // A failed marker (the page gone, its process ended) counts as taken
        // in: nothing is left to wait for.
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(from), result, &error);
        if (value != nullptr) g_object_unref(value);
        g_clear_error(&error);
        marker->pacing->on_marker_answered(marker->sent);
      },
      new Marker{shared_from_this(), sent, std::move(held)});
  g_object_unref(view);
}

void BodyPacing::on_marker_answered(std::uint64_t sent) {
  budget_.marker_answered(sent);
  resume_waits();
}

void BodyPacing::resume_waits() {
  // A resumed read may start or end waits: each is taken out before it runs.
  while (!must_wait()) {
    const auto next = std::ranges::find_if(waits_, [this](const Wait& waiting) { return may_send(waiting.place); });
    if (next == waits_.end()) return;
    auto resume = std::move(next->resume);
    waits_.erase(next);
    resume();
  }
}

}  // namespace clipmora
