#pragma once

// One input line of the engine: {id, method, params}.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/result.h"
#include "core/json_value.h"
#include "json/json_record.h"

namespace clipmora {

struct Request {
  std::uint64_t id = 0;
  std::string method;
  JsonValue params;  // null when absent
};
const JsonRecordFormat<Request>& json_record_format(std::type_identity<Request>);

// Reads one whole line (without its line end) as a Request. On failure the
// message is the JSON reader's description of the fault, ending with the line
// and column at which reading stopped.
Result<Request> read_request(std::string_view line);

}  // namespace clipmora
