/*
 * Keeps one ViewDocuments per web view as object data and moves its count on each load start and
 * commit, then tells every listener whose owner still lives. still_showing_this_one() captures the
 * count when it is called and compares it later, so work begun for a document sees it has been
 * left.
 */
#include "gtk/view_documents.h"

#include <algorithm>

namespace clipmora {

namespace {

// Where a view keeps its documents.
constexpr char kDocumentsKey[] = "clipmora-view-documents";

// Compares ownership, not pointers: two weak pointers match when they share a control block, even
// after it has expired.
bool same_owner(const std::weak_ptr<void>& one, const std::weak_ptr<void>& other) {
  return !one.owner_before(other) && !other.owner_before(one);
}

}  // namespace

std::shared_ptr<ViewDocuments> ViewDocuments::of(WebKitWebView* view) {
  if (auto* kept = static_cast<std::shared_ptr<ViewDocuments>*>(g_object_get_data(G_OBJECT(view), kDocumentsKey))) {
    return *kept;
  }
  auto documents = std::make_shared<ViewDocuments>();
  // Kept with the view: once it goes, no document of it is shown any more.
  g_object_set_data_full(G_OBJECT(view), kDocumentsKey, new std::shared_ptr<ViewDocuments>(documents),
                         [](gpointer kept) { delete static_cast<std::shared_ptr<ViewDocuments>*>(kept); });
  // The handler holds only a weak pointer, so the signal never keeps the documents alive; that
  // pointer is freed with the connection.
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // Both events count: a load that starts and then commits moves the count twice, from 4 to
        // 6 say, and a test captured at 5 in between fails too.
        if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
        if (auto alive = static_cast<std::weak_ptr<ViewDocuments>*>(data)->lock()) alive->another_shown();
      }),
      new std::weak_ptr<ViewDocuments>(documents),
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ViewDocuments>*>(data); },
      static_cast<GConnectFlags>(0));
  return documents;
}

std::function<bool()> ViewDocuments::still_showing_this_one() {
  return [documents = weak_from_this(), shown = shown_] {
    const auto alive = documents.lock();
    return alive && alive->shown_ == shown;
  };
}

void ViewDocuments::on_change(const std::shared_ptr<void>& owner, std::function<void()> changed) {
  const std::weak_ptr<void> asking = owner;
  // Pruned on each request, so owners that are gone do not pile up in the list.
  std::erase_if(listeners_, [](const auto& listener) { return listener.first.expired(); });
  const bool known = std::ranges::any_of(listeners_, [&](const auto& listener) {
    return same_owner(listener.first, asking);
  });
  if (!known) listeners_.emplace_back(asking, std::move(changed));
}

void ViewDocuments::another_shown() {
  ++shown_;
  // A listener may ask for more while it is told.
  const auto told = listeners_;
  for (const auto& [owner, changed] : told) {
    if (!owner.expired()) changed();
  }
}

}  // namespace clipmora
