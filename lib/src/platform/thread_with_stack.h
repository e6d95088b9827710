#pragma once

// Work that must run on a thread with a stack of a chosen size.

#include <cstddef>
#include <functional>

#include "core/result.h"

namespace clipmora {

// Runs `work` on a new thread whose stack holds `stack_bytes`, and waits for
// it. Fails with the operating system's text when the thread cannot be made;
// `work` has then not run.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace clipmora
