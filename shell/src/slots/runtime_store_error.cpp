/*
 * Turns a store error kind and its cause into the user's message; json, and any value outside the
 * three kinds, falls through to the state-reading text after the switch.
 */
#include "slots/runtime_store_error.h"

#include "core/message_format.h"

namespace clipmora {

std::string runtime_store_error_message(RuntimeStoreError error, std::string_view cause) {
  switch (error) {
    case RuntimeStoreError::io:
      return fill_message("Lỗi tệp gói chạy: {}", {cause});
    case RuntimeStoreError::invalid:
      return fill_message("Gói chạy không hợp lệ: {}", {cause});
    case RuntimeStoreError::json:
      break;
  }
  return fill_message("Không đọc được trạng thái gói chạy: {}", {cause});
}

}  // namespace clipmora
