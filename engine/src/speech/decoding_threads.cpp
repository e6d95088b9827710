#include "speech/decoding_threads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/processors.h"

namespace clipmora {
namespace {

// Tasks come and go by the millisecond (a build starts a compiler per file):
// the count is the mean of a few readings.
constexpr int kReadings = 5;
constexpr std::chrono::milliseconds kReadingInterval{10};

}  // namespace

int decoding_threads(int thread_count) {
  if (thread_count <= 1) return std::max(thread_count, 1);
  double others = 0;
  for (int reading = 0; reading < kReadings; ++reading) {
    if (reading > 0) std::this_thread::sleep_for(kReadingInterval);
    const auto runnable = runnable_task_count();
    if (!runnable) return thread_count;
    others += static_cast<double>(*runnable > 0 ? *runnable - 1 : 0);
  }
  others /= kReadings;
  const unsigned usable = usable_processor_count();
  const double processors = usable > 0 ? static_cast<double>(usable) : static_cast<double>(thread_count);
  const double free_processors = processors - others;
  return std::clamp(static_cast<int>(std::lround(free_processors)), 1, thread_count);
}

}  // namespace clipmora
