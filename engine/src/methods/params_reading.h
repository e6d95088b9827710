#pragma once

// Reading a method's parameter record from the request's params.

#include <string_view>

#include "core/result.h"
#include "core/json_value.h"
#include "core/message_format.h"
#include "json/json_record.h"
#include "storage/secret_redaction.h"

namespace clipmora {

// The record, or "Tham số của lệnh `{method}` không hợp lệ: {reading error}".
// Members the record does not declare (such as `projectId`) are skipped. The
// reading error may quote the offending value, a key given in the wrong
// place for one, so it passes through the key hiding of the logs.
template <class Params>
Result<Params> params_from_value(std::string_view method, const JsonValue& params) {
  auto record = read_json_value<Params>(params);
  if (!record) {
    return fail(fill_message("Tham số của lệnh `{}` không hợp lệ: {}", {method, hide_secrets(record.error())}));
  }
  return record;
}

}  // namespace clipmora
