/*
 * Encodes the three kinds of output line by building a JSON object and passing it to the wire
 * writer: a ready line with the protocol and engine versions, a reply carrying either the value or
 * the error message, and an event wrapping a payload.
 */
#include "rpc/protocol_lines.h"

#include "formats/json_wire_writer.h"
#include "rpc/engine_version.h"

namespace clipmora {

std::string ready_line() {
  JsonValue ready = JsonValue::object();
  ready["protocol"] = kProtocolVersion;
  ready["version"] = std::string(kEngineVersion);
  JsonValue line = JsonValue::object();
  line["ready"] = std::move(ready);
  return write_wire_json(line);
}

std::string reply_line(std::uint64_t id, EngineResult<JsonValue> outcome) {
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

}  // namespace clipmora
