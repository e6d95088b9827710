/*
 * Reads the system clock as milliseconds since the Unix epoch, failing rather than casting a
 * negative count to a huge unsigned value.
 */
#include "platform/clock.h"

#include <chrono>

namespace clipmora {

Result<std::uint64_t> unix_time_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  if (ms < 0) return fail("đồng hồ đang chỉ thời điểm trước năm 1970");
  return static_cast<std::uint64_t>(ms);
}

}  // namespace clipmora
