#pragma once

// The progress channel of one request. Calling the sink with a JSON payload
// queues one event line {"event":<payload>,"id":<id>} for the writer. Copies
// share one body; the sink may be called from any thread, never fails and
// never waits.

#include <cstdint>
#include <functional>
#include <memory>

#include "formats/json_value.h"
#include "rpc/output_channel.h"

namespace clipmora {

struct DownloadProgress;

class EventSink {
 public:
  using Body = std::function<void(JsonValue payload)>;

  explicit EventSink(Body body);
  void operator()(JsonValue payload) const { (*body_)(std::move(payload)); }

 private:
  std::shared_ptr<const Body> body_;
};

// Queues the payload as an event line of request `id`; discarded once the
// writer has ended.
void emit_event_line(const OutputSender& sender, std::uint64_t id, JsonValue payload);

// The sink of request `id`, holding a share of the output channel.
EventSink request_event_sink(OutputSender sender, std::uint64_t id);

// The body of a forwarding sink: passes every payload to `inner` unchanged.
// Dropping the body drops its share of `inner`.
EventSink::Body forward_event(EventSink inner);

// The progress callback handed to component installation: each report
// reaches `sink` as its JSON form.
std::function<void(DownloadProgress)> forward_download_progress(EventSink sink);

}  // namespace clipmora
