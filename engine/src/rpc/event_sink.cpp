/*
 * Builds event sinks that turn JSON payloads into event lines of one request, plus adapters that
 * pass payloads, or encoded download progress, on to another sink. Each sink keeps its body behind
 * one shared pointer.
 */
#include "rpc/event_sink.h"

#include "components/download_progress.h"
#include "rpc/protocol_lines.h"

namespace clipmora {

EventSink::EventSink(Body body) : body_(std::make_shared<const Body>(std::move(body))) {}

void emit_event_line(const OutputSender& sender, std::uint64_t id, JsonValue payload) {
  sender.send(event_line(id, std::move(payload)));
}

EventSink request_event_sink(OutputSender sender, std::uint64_t id) {
  // The lambda holds its own copy of the sender, so the channel stays open while this sink or any
  // copy of it lives.
  return EventSink([sender = std::move(sender), id](JsonValue payload) {
    emit_event_line(sender, id, std::move(payload));
  });
}

EventSink::Body forward_event(EventSink inner) {
  return [inner = std::move(inner)](JsonValue payload) { inner(std::move(payload)); };
}

std::function<void(DownloadProgress)> forward_download_progress(EventSink sink) {
  return [sink = std::move(sink)](DownloadProgress progress) {
    sink(encode_download_progress(std::move(progress)));
  };
}

}  // namespace clipmora
