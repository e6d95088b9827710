#pragma once

// Handing memory that the program has freed back to the system.

namespace clipmora {

// Gives the memory freed so far back to the system, so that the process's
// resident size shrinks again after a burst of large allocations. Costs a
// walk over the allocator's free lists: meant for after rare large work.
void release_free_memory();

}  // namespace clipmora
