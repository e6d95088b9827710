#pragma once

// A short busy wait before a thread goes to sleep. Handing work to a thread
// that sleeps costs a wake-up through the kernel on both sides; a thread that
// has just finished its work is likely to get more within microseconds (a
// client pipelines its requests), so it first watches for work a little while.

#include <chrono>

namespace clipmora {

inline constexpr std::chrono::microseconds kSpinBeforeSleeping{50};

// Calls `ready` until it answers true or the deadline has passed; its last answer.
template <class Ready>
bool spin_until(Ready ready, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= deadline) return ready();
  }
}

template <class Ready>
bool spin_until(Ready ready) {
  return spin_until(ready, std::chrono::steady_clock::now() + kSpinBeforeSleeping);
}

}  // namespace clipmora
