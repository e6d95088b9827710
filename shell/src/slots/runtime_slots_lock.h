#pragma once

// One change of the runtime slots at a time per data folder, among all the
// shells that use it: a start holds the lock from reading the slot state
// until its slot is ready and the state saved, a hot install while it copies
// the new bundle into the inactive slot and saves the state that boots it.
// Two shells started together (a double click on the first run) thus take
// turns: the second reads the state the first saved and finds its slot
// seeded, instead of copying into the same folder at the same time.
// Confirming a slot saves the state alone, in one step, and needs no turn.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "platform/file_lock.h"

namespace clipmora {

// How long a shell waits for another one's turn: long enough for a start
// that copies a large bootstrap bundle to a slow disk.
inline constexpr std::chrono::seconds kRuntimeSlotsPatience{60};

inline constexpr std::string_view kRuntimeSlotsBusyText =
    "Một cửa sổ Clipmora khác đang thay đổi gói chạy quá lâu. Bạn chờ nó xong rồi thử lại.";

// The turn, held until the lock goes: the lock of `<bundles>/slots.lock`, a
// file made when missing and never removed, taken while nobody else holds it
// (the bundles folder must exist). Fails with "Lỗi tệp gói chạy: {}" when
// the file cannot be opened, or kRuntimeSlotsBusyText when another holder
// still has it after `patience`.
Result<FileLock> lock_runtime_slots(const std::filesystem::path& bundles,
                                    std::chrono::milliseconds patience = kRuntimeSlotsPatience);

}  // namespace clipmora
