#pragma once

// Small records for the tests of the JSON core, shaped like the engine's own:
// every member class, kind and strictness, and the enumeration list forms.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"
#include "formats/project_document.h"
#include "formats/provider_id.h"

namespace clipmora::testing_records {

// Two of the engine's own enumerations: a six-name and a two-name list.
using Provider = ProviderId;
using clipmora::CutMode;

enum class Only { only };
const JsonEnumFormat<Only>& json_enum_format(std::type_identity<Only>);

// Lenient, two required members and a defaulted generic value.
struct Call {
  std::uint64_t id = 0;
  std::string method;
  JsonValue params;
  bool operator==(const Call&) const = default;
};
const JsonRecordFormat<Call>& json_record_format(std::type_identity<Call>);

// Strict, a required u32 and an optional text.
struct StoragePair {
  std::uint32_t schema_version = 0;
  std::optional<std::string> root_directory;
  bool operator==(const StoragePair&) const = default;
};
const JsonRecordFormat<StoragePair>& json_record_format(std::type_identity<StoragePair>);

// Lenient; defaulted members stand between required ones.
struct Sentence {
  std::uint64_t id = 0;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;
  bool operator==(const Sentence&) const = default;
};
const JsonRecordFormat<Sentence>& json_record_format(std::type_identity<Sentence>);

// Lenient; optional and defaulted members around two required ones.
struct Hook {
  std::string video;
  std::uint64_t sentence = 0;
  std::string phrase;
  std::string text;
  std::optional<std::string> style;
  std::optional<CutMode> mode;
  bool operator==(const Hook&) const = default;
};
const JsonRecordFormat<Hook>& json_record_format(std::type_identity<Hook>);

// Strict, every member defaulted (some to true or to a non-first value).
struct Switches {
  bool burn_subtitles = false;
  bool normalize_audio = true;
  CutMode cut_mode = CutMode::keep_speech;
  std::optional<Provider> provider;
  bool operator==(const Switches&) const = default;
};
const JsonRecordFormat<Switches>& json_record_format(std::type_identity<Switches>);

// Lenient, one member of every other kind.
struct Kinds {
  std::string name;
  std::uint8_t percent = 0;
  std::int64_t offset_ms = 0;
  double ratio = 0;
  bool enabled = false;
  Provider provider = Provider::gemini;
  std::vector<std::string> tags;
  std::map<std::string, std::string> scripts;
  std::map<Provider, std::uint64_t> usage;
  std::vector<Sentence> sentences;
  std::optional<Switches> switches;
  JsonValue extra;
  Only only = Only::only;
  bool operator==(const Kinds&) const = default;
};
const JsonRecordFormat<Kinds>& json_record_format(std::type_identity<Kinds>);

// A member read by its own rule: the stored text must start with "v1:", which
// the record keeps without it.
struct Secret {
  std::string id;
  std::string value;
  bool operator==(const Secret&) const = default;
};
const JsonRecordFormat<Secret>& json_record_format(std::type_identity<Secret>);

}  // namespace clipmora::testing_records
