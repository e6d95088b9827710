#pragma once

// The guard of a result builder that nests values built elsewhere: a fault
// while building answers the request with "Không mã hóa được kết quả: {}"
// instead of the value. The method's work and its effects stay as they are.

#include <exception>
#include <utility>

#include "core/engine_result.h"
#include "core/json_value.h"
#include "core/message_format.h"

namespace clipmora {

template <class Build>
EngineResult<JsonValue> guarded_result(Build&& build) {
  try {
    return std::forward<Build>(build)();
  } catch (const std::exception& fault) {
    return fail(fill_message("Không mã hóa được kết quả: {}", {fault.what()}));
  }
}

}  // namespace clipmora
