#pragma once

// The requests to end this process that arrive as signals (SIGTERM, SIGINT).
// No signal handler runs: the signals are held back in every thread and taken
// by one thread of their own, which reports them through a descriptor that
// the program can wait on beside its other input.

#include "core/result.h"
#include "platform/unique_fd.h"

namespace clipmora {

// From now on SIGTERM and SIGINT no longer end the process: they are held
// back in the calling thread and in every thread it starts later, and taken
// by a thread of their own. Called at start-up, before any other thread is
// started. Gives a descriptor that becomes readable once one of them has
// arrived, and stays readable. Fails with the operating system's error text,
// leaving both signals as they were. (Child processes start with no signal
// held back.)
Result<UniqueFd> watch_termination_signals();

}  // namespace clipmora
