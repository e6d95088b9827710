#pragma once

// Ending this process.

namespace clipmora {

// Ends the process at once with the status. Destructors do not run, so
// threads that are still working (a request abandoned at the end of input,
// the writer past its time limit) never meet objects being torn down.
[[noreturn]] void exit_process(int status);

}  // namespace clipmora
