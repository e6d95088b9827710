#include "formats/json_wire_writer.h"

namespace clipmora {

// Provisional: replaced by the engine's own writer.
std::string write_wire_json(const JsonValue& value) {
  return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

}  // namespace clipmora
