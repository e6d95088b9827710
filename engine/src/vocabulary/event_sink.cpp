#include "vocabulary/event_sink.h"

namespace clipmora {

EventSink::EventSink(Body body) : body_(std::make_shared<const Body>(std::move(body))) {}

EventSink::Body forward_event(EventSink inner) {
  return [inner = std::move(inner)](JsonValue payload) { inner(std::move(payload)); };
}

}  // namespace clipmora
