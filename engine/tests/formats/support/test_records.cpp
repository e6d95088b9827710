/*
 * Builds the JSON format of each test record declared in the header. Every format is made once, in
 * a function-local static, and handed out by reference. Each one names its record, picks lenient
 * or strict reading and lists its members in order, marked required, defaulted or optional, some
 * with their own codec. Secret's value member goes through a local codec: it reuses the stock text
 * codec, then checks a fixed prefix and strips it on reading, and puts the prefix back on writing.
 */
#include "test_records.h"

namespace clipmora::testing_records {

const JsonEnumFormat<Only>& json_enum_format(std::type_identity<Only>) {
  // A single entry, so Only::only is both written and read as "only"; Kinds holds a member of this
  // type to cover a one-name enumeration.
  static const JsonEnumFormat<Only> format{{Only::only, "only"}};
  return format;
}

const JsonRecordFormat<Call>& json_record_format(std::type_identity<Call>) {
  // Lenient, with the generic-value member params marked defaulted while id and method are
  // required.
  static const JsonRecordFormat<Call> format("Call", JsonStrictness::lenient, {
      required_member("id", &Call::id),
      required_member("method", &Call::method),
      defaulted_member("params", &Call::params),
  });
  return format;
}

const JsonRecordFormat<StoragePair>& json_record_format(std::type_identity<StoragePair>) {
  // The required member is a u32, so reading it checks the narrower range of that type;
  // rootDirectory maps to the std::optional.
  static const JsonRecordFormat<StoragePair> format("StoragePair", JsonStrictness::strict, {
      required_member("schemaVersion", &StoragePair::schema_version),
      optional_member("rootDirectory", &StoragePair::root_directory),
  });
  return format;
}

const JsonRecordFormat<Sentence>& json_record_format(std::type_identity<Sentence>) {
  // Only id is given json_usize; startMs and endMs use the codec that their uint64_t type selects.
  static const JsonRecordFormat<Sentence> format("Sentence", JsonStrictness::lenient, {
      required_member("id", &Sentence::id, json_usize),
      defaulted_member("startMs", &Sentence::start_ms),
      defaulted_member("endMs", &Sentence::end_ms),
      required_member("text", &Sentence::text),
  });
  return format;
}

const JsonRecordFormat<Hook>& json_record_format(std::type_identity<Hook>) {
  // sentence also takes json_usize; style is both optional and defaulted, while mode is an
  // optional CutMode with no default.
  static const JsonRecordFormat<Hook> format("Hook", JsonStrictness::lenient, {
      defaulted_member("video", &Hook::video),
      required_member("sentence", &Hook::sentence, json_usize),
      defaulted_member("phrase", &Hook::phrase),
      required_member("text", &Hook::text),
      optional_defaulted_member("style", &Hook::style),
      optional_member("mode", &Hook::mode),
  });
  return format;
}

const JsonRecordFormat<Switches>& json_record_format(std::type_identity<Switches>) {
  // Strict, with defaults that are not the zero values (normalize_audio true, cut_mode
  // keep_speech) and an optional, defaulted provider.
  static const JsonRecordFormat<Switches> format("Switches", JsonStrictness::strict, {
      defaulted_member("burnSubtitles", &Switches::burn_subtitles),
      defaulted_member("normalizeAudio", &Switches::normalize_audio),
      defaulted_member("cutMode", &Switches::cut_mode),
      optional_defaulted_member("provider", &Switches::provider),
  });
  return format;
}

const JsonRecordFormat<Kinds>& json_record_format(std::type_identity<Kinds>) {
  // Maps appear keyed by text (scripts) and by the Provider enumeration (usage), and records nest
  // both as a list (sentences) and as an optional (switches).
  static const JsonRecordFormat<Kinds> format("Kinds", JsonStrictness::lenient, {
      required_member("name", &Kinds::name),
      defaulted_member("percent", &Kinds::percent),
      defaulted_member("offsetMs", &Kinds::offset_ms),
      defaulted_member("ratio", &Kinds::ratio),
      defaulted_member("enabled", &Kinds::enabled),
      defaulted_member("provider", &Kinds::provider),
      defaulted_member("tags", &Kinds::tags),
      defaulted_member("scripts", &Kinds::scripts),
      defaulted_member("usage", &Kinds::usage),
      defaulted_member("sentences", &Kinds::sentences),
      optional_defaulted_member("switches", &Kinds::switches),
      defaulted_member("extra", &Kinds::extra),
      defaulted_member("only", &Kinds::only),
  });
  return format;
}

namespace {

// Every stored value starts with these three bytes; the record keeps what follows them.
constexpr std::string_view secret_prefix = "v1:";
constexpr std::string_view secret_refusal = "Khóa đã lưu không đúng dạng.";

// Overrides all four paths that expect_round_trip exercises: reading from text, reading from a
// generic value, building a value and pretty writing. A record value "abc" is stored as "v1:abc"
// and reads back as "abc".
struct StoredSecretCodec : JsonTextCodec {
  bool read_text(JsonTextReader& reader, std::string& out) const {
    std::string stored;
    // A failure of the stock text reading is returned as it stands, before any prefix check.
    if (!JsonTextCodec::read_text(reader, stored)) return false;
    // Text that reads as a string but lacks the prefix is refused with secret_refusal through
    // fail_unplaced.
    if (!stored.starts_with(secret_prefix)) return reader.fail_unplaced(std::string(secret_refusal));
    // Drops exactly the prefix, so a stored "v1:" gives an empty value.
    out = stored.substr(secret_prefix.size());
    return true;
  }
  Status read_value(const JsonValue& value, std::string& out) const {
    std::string stored;
    // Same order as the text path: the stock codec's failure status comes back first, then the
    // prefix is checked.
    if (auto status = JsonTextCodec::read_value(value, stored); !status) return status;
    if (!stored.starts_with(secret_prefix)) return fail(std::string(secret_refusal));
    out = stored.substr(secret_prefix.size());
    return {};
  }
  // Both writers prepend the prefix, so whatever they write passes the readers' check.
  JsonValue to_value(const std::string& value) const { return JsonValue(std::string(secret_prefix) + value); }
  void write_pretty(JsonPrettyWriter& writer, const std::string& value) const {
    writer.string(std::string(secret_prefix) + value);
  }
};

}  // namespace

const JsonRecordFormat<Secret>& json_record_format(std::type_identity<Secret>) {
  // Strict, with the value member read and written only through StoredSecretCodec.
  static const JsonRecordFormat<Secret> format("Secret", JsonStrictness::strict, {
      required_member("id", &Secret::id),
      required_member("value", &Secret::value, StoredSecretCodec{}),
  });
  return format;
}

}  // namespace clipmora::testing_records
