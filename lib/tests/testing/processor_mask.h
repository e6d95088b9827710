#pragma once

// The processors a test may run on, and narrowing them as `taskset` narrows
// a program it starts.

#include <vector>

namespace clipmora::testing {

// The processors the calling thread may run on now, in order; none when the
// system does not say.
std::vector<int> allowed_processors();

// Lets the calling thread, and the threads and children it starts from now
// on, run only on `processors`; false when the system refuses.
bool run_only_on(const std::vector<int>& processors);

}  // namespace clipmora::testing
