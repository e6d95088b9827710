#pragma once

// The AI settings file `settings/ai-settings.json`: the default provider and,
// per provider, its model list, its API keys and its pause after a failed
// attempt. All three records refuse member names they do not declare; a
// provider name outside the six is refused, and a provider named twice keeps
// its later entry. write_pretty_json gives the file's text.
//
// A key's `value` is held as the file holds it: the protected form
// ("dpapi-v1:" and Base64). read_ai_settings_text opens each value while it
// reads, through the caller's opener, so that a value that cannot be opened
// fails the reading with its position like any other fault of the file.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"
#include "json/json_record.h"
#include "formats/provider_id.h"

namespace clipmora {

struct StoredApiKey {
  std::string id;
  std::string value;  // the protected form, as stored (the plain key once opened)
  std::uint64_t usage_count = 0;

  bool operator==(const StoredApiKey&) const = default;
};
const JsonRecordFormat<StoredApiKey>& json_record_format(std::type_identity<StoredApiKey>);

struct StoredProviderSettings {
  std::string model;  // the model names, one per line, joined by line feeds
  std::vector<StoredApiKey> keys;
  bool enabled = true;
  std::uint64_t sweep_delay_ms = 0;

  bool operator==(const StoredProviderSettings&) const = default;
};
const JsonRecordFormat<StoredProviderSettings>& json_record_format(std::type_identity<StoredProviderSettings>);

struct StoredAiSettings {
  std::uint32_t schema_version = 0;
  ProviderId default_provider = ProviderId::gemini;
  std::map<ProviderId, StoredProviderSettings> providers;  // in provider order

  bool operator==(const StoredAiSettings&) const = default;
};
const JsonRecordFormat<StoredAiSettings>& json_record_format(std::type_identity<StoredAiSettings>);

// Turns a stored key value into the plain key, or refuses it with a message.
using StoredKeyOpener = std::function<Result<std::string>(std::string_view stored)>;

// The whole file text, every key's `value` replaced by what `open` gives for
// it. A refusal of `open` ends the reading with the opener's message followed
// by " at line L column C" (behind the key's record).
Result<StoredAiSettings> read_ai_settings_text(std::string_view text, const StoredKeyOpener& open);

}  // namespace clipmora
