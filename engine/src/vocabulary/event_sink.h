#pragma once

// The progress channel of one request. Calling the sink with a JSON payload
// sends it as one event of that request. Copies share one body; the sink may
// be called from any thread, never fails and never waits.

#include <functional>
#include <memory>

#include "core/json_value.h"

namespace clipmora {

class EventSink {
 public:
  using Body = std::function<void(JsonValue payload)>;

  explicit EventSink(Body body);
  void operator()(JsonValue payload) const { (*body_)(std::move(payload)); }

 private:
  std::shared_ptr<const Body> body_;
};

// The body of a forwarding sink: passes every payload to `inner` unchanged.
// Dropping the body drops its share of `inner`.
EventSink::Body forward_event(EventSink inner);

}  // namespace clipmora
