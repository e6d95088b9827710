#pragma once

// The processors this process may run on, and how busy the machine's are.

#include <optional>

namespace clipmora {

// The logical processors of the calling thread's affinity mask (a thread
// inherits it from the thread that started it): those it may be scheduled on,
// which `taskset`, a cgroup's cpuset and a container's CPU list narrow down
// from every processor of the machine. 0 when the system does not say.
unsigned usable_processor_count();

// The tasks (threads) of the whole machine that run or wait to run on a
// processor at this moment, the caller included; none when the system does
// not say.
std::optional<unsigned> runnable_task_count();

}  // namespace clipmora
