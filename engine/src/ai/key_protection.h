#pragma once

// Protection of the API keys stored in the AI settings file, bound to the
// user the engine runs as (in place of the Windows data protection). Keys are
// sealed with AES-256-GCM under a per-user master key that lives outside the
// engine's data folder: created once with mode 0600, refused when anyone else
// may read it. Every sealing draws a fresh nonce, so two protections of one
// key differ; a fixed 29-character text is bound to every blob, so a blob of
// another program cannot be opened as a key.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace clipmora {

class KeyProtection {
 public:
  virtual ~KeyProtection() = default;
  // A blob holding the plain bytes, or why none could be made.
  virtual Result<std::string> protect(std::string_view plain) const = 0;
  // The plain bytes of a blob that protect made, or why it cannot be opened.
  virtual Result<std::string> unprotect(std::string_view blob) const = 0;
};

// The master key is the file "master.key" of `key_folder` (none: no folder
// known, so nothing can be protected or opened). protect creates the key on
// first use; unprotect never does. Before every sealing the file must still
// hold the key in memory: a file removed while the engine runs is written
// back (mode 0600, in one step), one that holds another key refuses the
// sealing, so no key is saved that the next start could not open. Safe to
// share between threads.
class MasterKeyProtection final : public KeyProtection {
 public:
  explicit MasterKeyProtection(std::optional<std::filesystem::path> key_folder);

  Result<std::string> protect(std::string_view plain) const override;
  Result<std::string> unprotect(std::string_view blob) const override;

 private:
  Result<std::string> master_key(bool create) const;
  Result<std::string> key_still_in_force(const std::string& where) const;

  const std::optional<std::filesystem::path> key_file_;
  mutable std::mutex mutex_;
  mutable std::string loaded_key_;  // empty until read
};

// The protection of the user the engine runs as: the master key lives in
// `configured_folder`, or, when that is empty, in the folder
// "clipmora-key-protection" of the user's configuration folder.
std::unique_ptr<const KeyProtection> user_key_protection(const std::string& configured_folder);

}  // namespace clipmora
