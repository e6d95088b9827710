/*
 * Locates slot folders and state.json under the bundles folder, and reads and writes the slot
 * state; commit_persisted_state saves first and changes memory only after success.
 */
#include "slots/runtime_store.h"

#include <string>
#include <system_error>

#include "platform/atomic_replace.h"
#include "platform/files.h"
#include "slots/runtime_store_error.h"

namespace clipmora {

namespace fs = std::filesystem;

namespace {

fs::path state_file(const fs::path& bundles) { return bundles / "state.json"; }

}  // namespace

fs::path slot_folder(const fs::path& bundles, Slot slot) { return bundles / "slots" / slot_letter(slot); }

Result<std::optional<PersistedState>> read_persisted_state(const fs::path& bundles) {
  const fs::path file = state_file(bundles);
  std::error_code ignored;
  // A missing file is no state rather than a failure, and no state makes the start reseed.
  if (!fs::is_regular_file(file, ignored)) return std::optional<PersistedState>();
  auto text = read_file_bytes(file);
  if (!text) return runtime_store_failure(RuntimeStoreError::io, text.error());
  return parse_persisted_state(*text);
}

Status save_persisted_state(const RuntimeStore& store) {
  if (!store.state) return runtime_store_failure(RuntimeStoreError::invalid, "thiếu trạng thái");
  // Built once with "{}" as the cause, then used as the message of each of the three replace
  // steps.
  static const std::string io_failure = runtime_store_error_message(RuntimeStoreError::io, "{}");
  return replace_file_atomically(state_file(store.bundles), persisted_state_text(*store.state),
                                 ReplaceMessages{io_failure, io_failure, io_failure});
}

Status commit_persisted_state(RuntimeStore& store, PersistedState next) {
  // Saved from a copy, so a failed save leaves store.state untouched.
  RuntimeStore changed{store.bundles, std::move(next)};
  if (auto saved = save_persisted_state(changed); !saved) return saved;
  store.state = std::move(changed.state);
  return {};
}

}  // namespace clipmora
