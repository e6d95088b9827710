#pragma once

// The documents a web view shows one after another, counted, so that work
// done for a document can tell when that document has gone. A document is
// left as soon as its view starts loading another in its main frame (a
// reload, a navigation, a page brought back from the back-forward cache):
// WebKit then stops every load of the document. The next document commits
// before any request of its own reaches the shell, and the count moves on
// again then, past whatever the document being left asked for meanwhile. So
// a request comes from the document counted when it arrives, or from one
// before it.
//
// Main thread only.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clipmora {

class ViewDocuments : public std::enable_shared_from_this<ViewDocuments> {
 public:
  // The documents of `view`, counted from the first use on and kept as long
  // as the view.
  static std::shared_ptr<ViewDocuments> of(WebKitWebView* view);

  ViewDocuments() = default;
  ViewDocuments(const ViewDocuments&) = delete;
  ViewDocuments& operator=(const ViewDocuments&) = delete;

  // A test that holds while the document shown now is still the view's:
  // false once another document has been shown or the view has gone.
  std::function<bool()> still_showing_this_one();
  // Calls `changed` each time another document is shown, as long as `owner`
  // lives; once for an owner, however often it asks.
  void on_change(const std::shared_ptr<void>& owner, std::function<void()> changed);

 private:
  void another_shown();

  std::uint64_t shown_ = 0;
  std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> listeners_;
};

}  // namespace clipmora
