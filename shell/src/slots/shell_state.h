#pragma once

// The shell state the commands and the updater share: the slot store and the
// runtime status, each behind its own mutex. Whoever needs both takes the
// store first and the status inside it, never the other way round: call
// with_status from within with_store, never with_store from within
// with_status.

#include <mutex>
#include <utility>

#include "core/result.h"
#include "slots/runtime_status.h"
#include "slots/runtime_store.h"

namespace clipmora {

class ShellState {
 public:
  ShellState(RuntimeStore store, RuntimeStatus status) : store_(std::move(store)), status_(std::move(status)) {}

  // Runs `work(RuntimeStore&)` under the store's lock, held for the whole of
  // a read-change-save.
  template <class Work>
  decltype(auto) with_store(Work&& work) {
    std::lock_guard lock(store_mutex_);
    return std::forward<Work>(work)(store_);
  }

  // Runs `work(RuntimeStatus&)` under the status's lock.
  template <class Work>
  decltype(auto) with_status(Work&& work) {
    std::lock_guard lock(status_mutex_);
    return std::forward<Work>(work)(status_);
  }

 private:
  std::mutex store_mutex_;
  RuntimeStore store_;
  std::mutex status_mutex_;
  RuntimeStatus status_;
};

// A copy of the runtime status, taken under the status's lock alone.
RuntimeStatus snapshot_runtime_status(ShellState& shell);

// Confirms the active slot: it becomes the last known good slot with its
// version, and nothing is pending or attempted any more. The changed state is
// saved first and reaches memory (the store, then the status's three state
// fields) only once saved; a failure leaves both as they were. Every call
// confirms and saves again, also when nothing was pending. Answers the
// status afterwards, or "Gói chạy không hợp lệ: chưa khởi tạo" without a
// state, or the saving error.
Result<RuntimeStatus> mark_runtime_healthy(ShellState& shell);

}  // namespace clipmora
