#pragma once

// A method's result as the value of its reply: a record (or a list of them)
// with every member, an absent optional member as `null` and a float that is
// not finite as `null`, its object members reaching the wire sorted by name.
// A fault while building the value answers the request with "Không mã hóa
// được kết quả: {}" instead; the method's work and its effects stay as they
// are.

#include <exception>
#include <utility>

#include "core/result.h"
#include "core/json_value.h"
#include "core/message_format.h"
#include "json/json_record.h"

namespace clipmora {

template <class Build>
Result<JsonValue> guarded_result(Build&& build) {
  try {
    return std::forward<Build>(build)();
  } catch (const std::exception& fault) {
    return fail(fill_message("Không mã hóa được kết quả: {}", {fault.what()}));
  }
}

template <class T>
Result<JsonValue> encode_result(const T& result) {
  return guarded_result([&] { return to_json_value(result); });
}

}  // namespace clipmora
