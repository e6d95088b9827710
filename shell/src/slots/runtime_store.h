#pragma once

// The slot store: the bundles folder `<A>/bundles` with its two slots
// `slots/a` and `slots/b`, and the slot state that `state.json` keeps.
// Nothing here locks: callers hold the store's lock of ShellState, or own
// the store outright during setup.

#include <filesystem>
#include <optional>

#include "core/result.h"
#include "slots/slot_state.h"

namespace clipmora {

struct RuntimeStore {
  std::filesystem::path bundles;
  // None only before the setup hook has decided; always present after it.
  std::optional<PersistedState> state;
};

// `<bundles>/slots/<letter>`.
std::filesystem::path slot_folder(const std::filesystem::path& bundles, Slot slot);

// The state of `<bundles>/state.json`: none when that is not a regular file
// (absent, a folder) or its text breaks a reading rule of slot_state.h.
// Fails with "Lỗi tệp gói chạy: {}" when the file is there but cannot be read.
Result<std::optional<PersistedState>> read_persisted_state(const std::filesystem::path& bundles);

// Replaces `<bundles>/state.json` with the store's state in one step (a
// temporary file beside it, flushed, renamed over it, the folder flushed),
// so the name always holds a complete state, the old or the new. Fails with
// "Gói chạy không hợp lệ: thiếu trạng thái" when the store has none, or
// "Lỗi tệp gói chạy: {}" when a step fails (no temporary file is left then).
Status save_persisted_state(const RuntimeStore& store);

// Saves `next` and only then makes it the store's state: after a failure the
// store in memory still holds what state.json holds.
Status commit_persisted_state(RuntimeStore& store, PersistedState next);

}  // namespace clipmora
