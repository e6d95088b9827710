#pragma once

// The system clock.

#include <cstdint>

#include "core/result.h"

namespace clipmora {

// Whole milliseconds since 1970-01-01T00:00:00Z (UTC), truncated, from the
// precise system clock. Fails with the cause when the clock is set before 1970.
Result<std::uint64_t> unix_time_ms();

}  // namespace clipmora
