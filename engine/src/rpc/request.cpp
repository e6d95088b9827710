/*
 * Parses one request line into id, method and optional params, answering any fault with a fixed
 * message.
 */
#include "rpc/request.h"

namespace clipmora {

// Provisional: replaced by a reader on the engine's own JSON text reader.
EngineResult<Request> read_request(std::string_view line) {
  JsonValue value = JsonValue::parse(line, nullptr, false);
  // Parsing without exceptions yields a discarded value on malformed text instead of throwing.
  if (value.is_discarded() || !value.is_object()) return fail("invalid request at line 1 column 0");
  auto id = value.find("id");
  auto method = value.find("method");
  // A negative, fractional or string id fails here just as a missing one does.
  if (id == value.end() || !id->is_number_unsigned()) return fail("missing field `id` at line 1 column 0");
  if (method == value.end() || !method->is_string()) return fail("missing field `method` at line 1 column 0");
  Request request;
  request.id = id->get<std::uint64_t>();
  request.method = method->get<std::string>();
  if (auto params = value.find("params"); params != value.end()) request.params = *params;
  return request;
}

}  // namespace clipmora
