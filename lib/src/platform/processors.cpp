/*
 * Asks the kernel which processors the calling thread may use, and how many tasks on the machine
 * are runnable. The affinity count retries with ever larger masks, and the task count reads
 * procs_running from /proc/stat.
 */
#include "platform/processors.h"

#include <sched.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace clipmora {
namespace {

// A machine with more processors than a cpu_set_t holds (1,024) needs a
// larger mask: the kernel refuses a smaller one with EINVAL.
constexpr int kLargestMaskProcessors = 1 << 20;

// Lets unique_ptr free each CPU_ALLOC mask on every return path of the loop.
struct MaskDeleter {
  void operator()(cpu_set_t* mask) const { CPU_FREE(mask); }
};

}  // namespace

unsigned usable_processor_count() {
  // Mask sizes double from CPU_SETSIZE (1,024, then 2,048, and so on up to 1,048,576 processors),
  // which makes eleven tries before the count falls back to 0.
  for (int processors = CPU_SETSIZE; processors <= kLargestMaskProcessors; processors *= 2) {
    const std::unique_ptr<cpu_set_t, MaskDeleter> mask(CPU_ALLOC(processors));
    if (!mask) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, mask.get());
    if (sched_getaffinity(0, size, mask.get()) == 0) return static_cast<unsigned>(CPU_COUNT_S(size, mask.get()));
    // EINVAL means the mask was too small, so only that error leads to a larger try.
    if (errno != EINVAL) return 0;
  }
  return 0;
}

std::optional<unsigned> runnable_task_count() {
  const Result<std::string> statistics = read_file_bytes("/proc/stat");
  if (!statistics) return std::nullopt;
  // The leading newline makes the name match only at the start of a line.
  constexpr std::string_view kName = "\nprocs_running ";
  const std::size_t at = statistics->find(kName);
  if (at == std::string::npos) return std::nullopt;
  const char* first = statistics->data() + at + kName.size();
  const char* last = statistics->data() + statistics->size();
  unsigned count = 0;
  // from_chars stops at the newline after the number, so "procs_running 3\n" gives 3.
  const auto [end, error] = std::from_chars(first, last, count);
  if (error != std::errc() || end == first) return std::nullopt;
  return count;
}

}  // namespace clipmora
