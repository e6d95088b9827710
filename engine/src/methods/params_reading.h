#pragma once

// Reading a method's parameter record from the request's params.

#include <string_view>

#include "core/result.h"
#include "core/json_value.h"
#include "core/message_format.h"
#include "json/json_record.h"

namespace clipmora {

// The record, or "Tham số của lệnh `{method}` không hợp lệ: {reading error}".
// Members the record does not declare (such as `projectId`) are skipped.
template <class Params>
Result<Params> params_from_value(std::string_view method, const JsonValue& params) {
  auto record = read_json_value<Params>(params);
  if (!record) return fail(fill_message("Tham số của lệnh `{}` không hợp lệ: {}", {method, record.error()}));
  return record;
}

}  // namespace clipmora
