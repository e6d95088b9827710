/*
 * Builds AI settings formats twice from the same member tables. The static, plain formats keep
 * each key value as stored. The OpeningFormats built in each call of read_ai_settings_text swap in
 * codecs whose key codec runs the caller's opener on each value. The nested codecs point at the
 * format one level down: settings, then the provider map, then the key list, then the key. That
 * lets a single pass open every key as it is read.
 */
#include "formats/ai_settings_records.h"

namespace clipmora {
namespace {

// The member tables, with the codec of the member that differs between the
// plain reading and the reading that opens key values.
template <class ValueCodec>
JsonRecordFormat<StoredApiKey> stored_api_key_format(ValueCodec value_codec) {
  // Only the codec of value differs between the two readings; usageCount may be absent.
  return JsonRecordFormat<StoredApiKey>("StoredApiKey", JsonStrictness::strict, {
      required_member("id", &StoredApiKey::id),
      required_member("value", &StoredApiKey::value, value_codec),
      defaulted_member("usageCount", &StoredApiKey::usage_count),
  });
}

template <class KeysCodec>
JsonRecordFormat<StoredProviderSettings> stored_provider_settings_format(KeysCodec keys_codec) {
  // keys must be present; enabled and sweepDelayMs may be left out.
  return JsonRecordFormat<StoredProviderSettings>("StoredProviderSettings", JsonStrictness::strict, {
      required_member("model", &StoredProviderSettings::model),
      required_member("keys", &StoredProviderSettings::keys, keys_codec),
      defaulted_member("enabled", &StoredProviderSettings::enabled),
      defaulted_member("sweepDelayMs", &StoredProviderSettings::sweep_delay_ms),
  });
}

template <class ProvidersCodec>
JsonRecordFormat<StoredAiSettings> stored_ai_settings_format(ProvidersCodec providers_codec) {
  return JsonRecordFormat<StoredAiSettings>("StoredAiSettings", JsonStrictness::strict, {
      required_member("schemaVersion", &StoredAiSettings::schema_version),
      required_member("defaultProvider", &StoredAiSettings::default_provider),
      required_member("providers", &StoredAiSettings::providers, providers_codec),
  });
}

// A key value read as a string and handed to the opener.
struct OpenedKeyCodec : JsonTextCodec {
  // Points at the caller's opener, which must outlive every reading through this codec.
  const StoredKeyOpener* open = nullptr;

  // A value that is not a JSON string fails in read_string before the opener is asked.
  bool read_text(JsonTextReader& reader, std::string& out) const {
    std::string stored;
    if (!reader.read_string(stored)) return false;
    auto plain = (*open)(stored);
    if (!plain) return reader.fail_unplaced(plain.error());
    out = std::move(*plain);
    return true;
  }
  // The tree path reads the string with the base codec, then passes an opener refusal through
  // unchanged.
  Status read_value(const JsonValue& value, std::string& out) const {
    std::string stored;
    if (auto status = JsonTextCodec::read_value(value, stored); !status) return status;
    auto plain = (*open)(stored);
    if (!plain) return plain.failure();
    out = std::move(*plain);
    return {};
  }
};

// A record read with a format other than its own.
template <class Record>
struct FormatCodec {
  using value_type = Record;
  // Points at a format owned by OpeningFormats; the codec must not outlive it.
  const JsonRecordFormat<Record>* format = nullptr;

  bool read_text(JsonTextReader& reader, Record& out) const { return format->read_text(reader, out); }
  Status read_value(const JsonValue& value, Record& out) const { return format->read_value(value, out); }
  JsonValue to_value(const Record& record) const { return format->to_value(record); }
  void write_pretty(JsonPrettyWriter& writer, const Record& record) const { format->write_pretty(writer, record); }
};

// The three formats of a reading that opens key values; each refers to the
// one before it, so they stay where they were made.
struct OpeningFormats {
  // Members are built in declaration order, key, provider, settings, so &key and &provider refer
  // to formats already constructed; reordering the member declarations would break this.
  explicit OpeningFormats(const StoredKeyOpener& open)
      : key(stored_api_key_format(OpenedKeyCodec{{}, &open})),
        provider(stored_provider_settings_format(JsonListCodec<FormatCodec<StoredApiKey>>{{&key}})),
        settings(stored_ai_settings_format(
            JsonMapCodec<ProviderId, FormatCodec<StoredProviderSettings>>{{&provider}})) {}
  // A copy would keep pointers into the original object's formats, so copying is refused.
  OpeningFormats(const OpeningFormats&) = delete;
  OpeningFormats& operator=(const OpeningFormats&) = delete;

  const JsonRecordFormat<StoredApiKey> key;
  const JsonRecordFormat<StoredProviderSettings> provider;
  const JsonRecordFormat<StoredAiSettings> settings;
};

}  // namespace

const JsonRecordFormat<StoredApiKey>& json_record_format(std::type_identity<StoredApiKey>) {
  static const auto format = stored_api_key_format(JsonCodec<std::string>{});
  return format;
}

const JsonRecordFormat<StoredProviderSettings>& json_record_format(std::type_identity<StoredProviderSettings>) {
  static const auto format = stored_provider_settings_format(JsonCodec<std::vector<StoredApiKey>>{});
  return format;
}

const JsonRecordFormat<StoredAiSettings>& json_record_format(std::type_identity<StoredAiSettings>) {
  static const auto format =
      stored_ai_settings_format(JsonCodec<std::map<ProviderId, StoredProviderSettings>>{});
  return format;
}

Result<StoredAiSettings> read_ai_settings_text(std::string_view text, const StoredKeyOpener& open) {
  // The formats live only for this call, and open must stay valid until it returns.
  const OpeningFormats formats(open);
  JsonTextReader reader(text);
  StoredAiSettings settings;
  // Text left after the settings object fails as well; both failures come from the reader with
  // their position.
  if (!formats.settings.read_text(reader, settings) || !reader.expect_end()) return fail(reader.take_failure());
  return settings;
}

}  // namespace clipmora
