#include "formats/ai_settings_records.h"

namespace clipmora {

const JsonRecordFormat<StoredApiKey>& json_record_format(std::type_identity<StoredApiKey>) {
  static const JsonRecordFormat<StoredApiKey> format("StoredApiKey", JsonStrictness::strict, {
      required_member("id", &StoredApiKey::id),
      required_member("value", &StoredApiKey::value),
      defaulted_member("usageCount", &StoredApiKey::usage_count),
  });
  return format;
}

const JsonRecordFormat<StoredProviderSettings>& json_record_format(std::type_identity<StoredProviderSettings>) {
  static const JsonRecordFormat<StoredProviderSettings> format("StoredProviderSettings", JsonStrictness::strict, {
      required_member("model", &StoredProviderSettings::model),
      required_member("keys", &StoredProviderSettings::keys),
      defaulted_member("enabled", &StoredProviderSettings::enabled),
      defaulted_member("sweepDelayMs", &StoredProviderSettings::sweep_delay_ms),
  });
  return format;
}

const JsonRecordFormat<StoredAiSettings>& json_record_format(std::type_identity<StoredAiSettings>) {
  static const JsonRecordFormat<StoredAiSettings> format("StoredAiSettings", JsonStrictness::strict, {
      required_member("schemaVersion", &StoredAiSettings::schema_version),
      required_member("defaultProvider", &StoredAiSettings::default_provider),
      required_member("providers", &StoredAiSettings::providers),
  });
  return format;
}

}  // namespace clipmora
