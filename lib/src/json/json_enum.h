#pragma once

// Enumerations of documents: a table of (value, text) in declaration
// order. A value is read from a JSON string holding its text, or from an
// object with that text as its one member and `null` as the member's value;
// it is written as its text. Texts are matched exactly (letter case counts);
// a text outside the table is refused with
// "unknown variant `{}`, expected {}" listing every text in table order.
//
// Declare the table next to the enumeration (see json/json_record.h):
//
//   enum class CutMode { keep_speech, ai_select };
//   const JsonEnumFormat<CutMode>& json_enum_format(std::type_identity<CutMode>);
//
//   const JsonEnumFormat<CutMode>& json_enum_format(std::type_identity<CutMode>) {
//     static const JsonEnumFormat<CutMode> format{
//         {CutMode::keep_speech, "keep-speech"},
//         {CutMode::ai_select, "ai-select"},
//     };
//     return format;
//   }

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/json_value.h"
#include "json/json_text_reader.h"

namespace clipmora {

// The texts of an enumeration and its reading rules, by position in the table.
class JsonEnumShape {
 public:
  virtual ~JsonEnumShape() = default;

  std::string_view text_at(std::size_t index) const { return texts_[index]; }
  // The position of the value written `text`, matched exactly, or none.
  std::optional<std::size_t> index_of(std::string_view text) const;
  // "unknown variant `{text}`, expected ..." with every value text.
  std::string unknown_variant(std::string_view text) const;

  // JSON text: a string, or a one-member object whose value is `null`; any
  // other kind is "expected value".
  bool read_text(JsonTextReader& reader, std::size_t& index) const;
  // A map key already read from JSON text (refused at the reader's position).
  bool read_key_text(JsonTextReader& reader, std::string_view key, std::size_t& index) const;
  // Generic value: a string, or an object of exactly one member whose value
  // is `null` ("invalid value: map, expected map with a single key" for other
  // objects; "invalid type: …, expected string or map" for other kinds).
  Status read_value(const JsonValue& value, std::size_t& index) const;

 protected:
  explicit JsonEnumShape(std::vector<std::string_view> texts);

 private:
  bool read_variant_name(JsonTextReader& reader, std::size_t& index) const;
  Status match_value_name(std::string_view text, std::size_t& index) const;

  std::vector<std::string_view> texts_;
  std::string expected_;
};

template <class E>
class JsonEnumFormat final : public JsonEnumShape {
 public:
  // Texts must outlive the format (string literals).
  JsonEnumFormat(std::initializer_list<std::pair<E, std::string_view>> table)
      : JsonEnumShape(texts_of(table)) {
    for (const auto& entry : table) values_.push_back(entry.first);
  }

  E value_at(std::size_t index) const { return values_[index]; }
  std::string_view text_of(E value) const {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (values_[i] == value) return text_at(i);
    }
    return {};
  }
  // The value written `text`, or the "unknown variant" refusal.
  Result<E> from_text(std::string_view text) const {
    if (const auto index = index_of(text)) return values_[*index];
    return fail(unknown_variant(text));
  }

 private:
  static std::vector<std::string_view> texts_of(std::initializer_list<std::pair<E, std::string_view>> table) {
    std::vector<std::string_view> texts;
    for (const auto& entry : table) texts.push_back(entry.second);
    return texts;
  }

  std::vector<E> values_;
};

// An enumeration with a table: `json_enum_format(std::type_identity<E>)` is
// declared beside it.
template <class E>
concept JsonEnumType = std::is_enum_v<E> && requires {
  { json_enum_format(std::type_identity<E>{}) } -> std::same_as<const JsonEnumFormat<E>&>;
};

}  // namespace clipmora
