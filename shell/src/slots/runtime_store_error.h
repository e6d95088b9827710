#pragma once

// The errors of the slot store, as the user reads them: a file-system
// failure, a bundle or state that is not usable, or a state that cannot be
// read or written as JSON. Each text ends with its cause.

#include <string>
#include <string_view>

#include "core/result.h"

namespace clipmora {

enum class RuntimeStoreError {
  io,       // "Lỗi tệp gói chạy: " and the operating system's text
  invalid,  // "Gói chạy không hợp lệ: " and what is wrong
  json,     // "Không đọc được trạng thái gói chạy: " and the JSON text
};

std::string runtime_store_error_message(RuntimeStoreError error, std::string_view cause);

inline Failure runtime_store_failure(RuntimeStoreError error, std::string_view cause) {
  return fail(runtime_store_error_message(error, cause));
}

}  // namespace clipmora
