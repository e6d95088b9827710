/*
 * Encodes the ready, reply and event lines as JSON objects through the wire writer, and builds the
 * per-request event sink on top of event_line.
 */
#include "server/protocol_lines.h"

#include "vocabulary/engine_version.h"
#include "json/json_wire_writer.h"

namespace clipmora {

std::string ready_line() {
  JsonValue ready = JsonValue::object();
  ready["protocol"] = kProtocolVersion;
  ready["version"] = std::string(kEngineVersion);
  JsonValue line = JsonValue::object();
  line["ready"] = std::move(ready);
  return write_wire_json(line);
}

std::string reply_line(std::uint64_t id, Result<JsonValue> outcome) {
  JsonValue line = JsonValue::object();
  line["id"] = id;
  if (outcome.ok()) {
    line["ok"] = std::move(outcome).value();
  } else {
    line["error"] = outcome.error();
  }
  return write_wire_json(line);
}

std::string event_line(std::uint64_t id, JsonValue payload) {
  JsonValue line = JsonValue::object();
  line["event"] = std::move(payload);
  line["id"] = id;
  return write_wire_json(line);
}

EventSink request_event_sink(OutputSender sender, std::uint64_t id) {
  // The sender is captured by value, so the sink holds a share of the channel and the writer keeps
  // running while any copy of the sink lives.
  return EventSink([sender = std::move(sender), id](JsonValue payload) { sender.send(event_line(id, std::move(payload))); });
}

}  // namespace clipmora
