#include "testing/processor_mask.h"

#include <sched.h>

namespace clipmora::testing {

// Uses pid 0, meaning the calling thread, with sched_getaffinity and sched_setaffinity.
std::vector<int> allowed_processors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return {};
  std::vector<int> processors;
  // Scanning every slot in order gives the processors in ascending order.
  for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (CPU_ISSET(processor, &mask)) processors.push_back(processor);
  }
  return processors;
}

bool run_only_on(const std::vector<int>& processors) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // An empty list leaves the mask empty, which sched_setaffinity rejects, giving false.
  for (const int processor : processors) CPU_SET(processor, &mask);
  return sched_setaffinity(0, sizeof mask, &mask) == 0;
}

}  // namespace clipmora::testing
