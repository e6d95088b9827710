#pragma once

// Member kinds: how a value of each kind is read from JSON text, read from a
// generic value, built as a generic value and written in the pretty form.
//
// A codec is a small class with
//   using value_type = T;
//   bool read_text(JsonTextReader&, T&) const;           // false: refusal held by the reader
//   Status read_value(const JsonValue&, T&) const;
//   JsonValue to_value(const T&) const;
//   void write_pretty(JsonPrettyWriter&, const T&) const;
// JsonCodec<T> is the codec of T's usual kind: std::string is text ("a
// string"), bool a boolean, std::uint8_t / std::uint32_t / std::uint64_t the
// unsigned integers "u8" / "u32" / "u64", std::int64_t "i64", double "f64"
// (`null` when written but not finite), JsonValue any JSON value,
// std::optional<T> `null` or a T, std::vector<T> a list ("a sequence"),
// std::map<std::string, T> a map with text keys ("a map"), std::map<E, T> a map
// keyed by an enumeration's texts, an enumeration with a table (json_enum.h)
// and a record with a format (json_record.h).
//
// A member with a rule of its own takes a codec of its own in its member
// declaration: json_usize for unsigned 64-bit indexes ("usize"), or any class
// of the shape above (derive from the usual codec and replace what differs).
// A custom reader that refuses from text calls reader.fail_unplaced(message):
// the record that holds the member places the refusal behind itself.

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"
#include "core/json_value.h"
#include "json/json_enum.h"
#include "json/json_found_value.h"
#include "json/json_pretty_writer.h"
#include "json/json_reading_messages.h"
#include "json/json_text_reader.h"

namespace clipmora {

template <class T>
struct JsonCodec;

template <class Record>
class JsonRecordFormat;

// A record with a format: `json_record_format(std::type_identity<R>)` is
// declared beside it.
template <class R>
concept JsonRecordType = requires {
  { json_record_format(std::type_identity<R>{}) } -> std::same_as<const JsonRecordFormat<R>&>;
};

// Unsigned integers of a kind named `kind_name` that reaches up to `max`.
bool read_unsigned_text(JsonTextReader& reader, std::uint64_t& out, std::uint64_t max, std::string_view kind_name);
Status read_unsigned_value(const JsonValue& value, std::uint64_t& out, std::uint64_t max,
                                 std::string_view kind_name);

struct JsonTextCodec {
  using value_type = std::string;
  bool read_text(JsonTextReader& reader, std::string& out) const { return reader.read_string(out); }
  Status read_value(const JsonValue& value, std::string& out) const;
  JsonValue to_value(const std::string& text) const { return JsonValue(text); }
  void write_pretty(JsonPrettyWriter& writer, const std::string& text) const { writer.string(text); }
};

struct JsonBooleanCodec {
  using value_type = bool;
  bool read_text(JsonTextReader& reader, bool& out) const { return reader.read_boolean(out); }
  Status read_value(const JsonValue& value, bool& out) const;
  JsonValue to_value(bool flag) const { return JsonValue(flag); }
  void write_pretty(JsonPrettyWriter& writer, bool flag) const { writer.boolean(flag); }
};

template <class T>
struct JsonUnsignedCodec {
  static_assert(std::is_unsigned_v<T> && !std::is_same_v<T, bool>);
  using value_type = T;
  std::string_view kind_name;

  bool read_text(JsonTextReader& reader, T& out) const {
    std::uint64_t number = 0;
    if (!read_unsigned_text(reader, number, std::numeric_limits<T>::max(), kind_name)) return false;
    out = static_cast<T>(number);
    return true;
  }
  Status read_value(const JsonValue& value, T& out) const {
    std::uint64_t number = 0;
    auto status = read_unsigned_value(value, number, std::numeric_limits<T>::max(), kind_name);
    if (status) out = static_cast<T>(number);
    return status;
  }
  JsonValue to_value(T number) const { return JsonValue(static_cast<std::uint64_t>(number)); }
  void write_pretty(JsonPrettyWriter& writer, T number) const { writer.unsigned_number(number); }
};

// An index (unsigned 64-bit): named "usize" in refusals.
inline constexpr JsonUnsignedCodec<std::uint64_t> json_usize{"usize"};

struct JsonSignedCodec {
  using value_type = std::int64_t;
  bool read_text(JsonTextReader& reader, std::int64_t& out) const;
  Status read_value(const JsonValue& value, std::int64_t& out) const;
  JsonValue to_value(std::int64_t number) const { return JsonValue(number); }
  void write_pretty(JsonPrettyWriter& writer, std::int64_t number) const { writer.signed_number(number); }
};

struct JsonFloatCodec {
  using value_type = double;
  bool read_text(JsonTextReader& reader, double& out) const;
  Status read_value(const JsonValue& value, double& out) const;
  JsonValue to_value(double number) const;
  void write_pretty(JsonPrettyWriter& writer, double number) const { writer.float_number(number); }
};

struct JsonAnyCodec {
  using value_type = JsonValue;
  bool read_text(JsonTextReader& reader, JsonValue& out) const { return reader.read_value(out); }
  Status read_value(const JsonValue& value, JsonValue& out) const {
    out = value;
    return {};
  }
  JsonValue to_value(const JsonValue& value) const { return value; }
  void write_pretty(JsonPrettyWriter& writer, const JsonValue& value) const { writer.value(value); }
};

template <class Inner>
struct JsonOptionalCodec {
  using value_type = std::optional<typename Inner::value_type>;
  Inner inner{};

  bool read_text(JsonTextReader& reader, value_type& out) const {
    bool was_null = false;
    if (!reader.read_null_if_present(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    typename Inner::value_type value{};
    if (!inner.read_text(reader, value)) return false;
    out = std::move(value);
    return true;
  }
  Status read_value(const JsonValue& value, value_type& out) const {
    if (value.is_null()) {
      out.reset();
      return {};
    }
    typename Inner::value_type read{};
    auto status = inner.read_value(value, read);
    if (status) out = std::move(read);
    return status;
  }
  JsonValue to_value(const value_type& value) const { return value ? inner.to_value(*value) : JsonValue(); }
  void write_pretty(JsonPrettyWriter& writer, const value_type& value) const {
    if (value) {
      inner.write_pretty(writer, *value);
    } else {
      writer.null();
    }
  }
};

template <class Inner>
struct JsonListCodec {
  using value_type = std::vector<typename Inner::value_type>;
  Inner inner{};

  bool read_text(JsonTextReader& reader, value_type& out) const {
    if (reader.peek() != '[') return reader.fail_wrong_kind("a sequence");
    if (!reader.open_array()) return false;
    value_type items;
    JsonEntries entries;
    bool ok = true;
    for (;;) {
      bool present = false;
      if (!reader.next_element(entries, present)) {
        ok = false;
        break;
      }
      if (!present) break;
      typename Inner::value_type item{};
      if (!inner.read_text(reader, item)) {
        ok = false;
        break;
      }
      items.push_back(std::move(item));
    }
    if (!reader.close_array(ok)) return false;
    out = std::move(items);
    return true;
  }
  Status read_value(const JsonValue& value, value_type& out) const {
    if (!value.is_array()) return fail(invalid_type_message(describe_found_value(value), "a sequence"));
    value_type items;
    for (const JsonValue& element : value.get_ref<const JsonValue::array_t&>()) {
      typename Inner::value_type item{};
      if (auto status = inner.read_value(element, item); !status) {
        return fail(within_element(status.error(), items.size()));
      }
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
  }
  JsonValue to_value(const value_type& items) const {
    JsonValue array = JsonValue::array();
    for (const auto& item : items) array.push_back(inner.to_value(item));
    return array;
  }
  void write_pretty(JsonPrettyWriter& writer, const value_type& items) const {
    writer.begin_array();
    for (const auto& item : items) inner.write_pretty(writer, item);
    writer.end_array();
  }
};

// Keys of maps: any text, or the texts of an enumeration.
template <class Key>
struct JsonMapKey;

template <>
struct JsonMapKey<std::string> {
  static bool read_text(JsonTextReader&, std::string_view name, std::string& key) {
    key.assign(name);
    return true;
  }
  static Status read_value(std::string_view name, std::string& key) {
    key.assign(name);
    return {};
  }
  static std::string_view text(const std::string& key) { return key; }
};

template <JsonEnumType E>
struct JsonMapKey<E> {
  static const JsonEnumFormat<E>& format() { return json_enum_format(std::type_identity<E>{}); }
  static bool read_text(JsonTextReader& reader, std::string_view name, E& key) {
    std::size_t index = 0;
    if (!format().read_key_text(reader, name, index)) return false;
    key = format().value_at(index);
    return true;
  }
  static Status read_value(std::string_view name, E& key) {
    auto value = format().from_text(name);
    if (!value) return value.failure();
    key = *value;
    return {};
  }
  static std::string_view text(E key) { return format().text_of(key); }
};

// A map ordered by its keys; a key given twice keeps its later value.
template <class Key, class Inner>
struct JsonMapCodec {
  using value_type = std::map<Key, typename Inner::value_type>;
  Inner inner{};

  bool read_text(JsonTextReader& reader, value_type& out) const {
    if (reader.peek() != '{') return reader.fail_wrong_kind("a map");
    if (!reader.open_object()) return false;
    value_type entries_read;
    JsonEntries entries;
    bool ok = true;
    for (;;) {
      std::string_view name;
      bool present = false;
      if (!reader.next_key(entries, name, present)) {
        ok = false;
        break;
      }
      if (!present) break;
      Key key{};
      typename Inner::value_type value{};
      if (!JsonMapKey<Key>::read_text(reader, name, key) || !reader.read_colon() || !inner.read_text(reader, value)) {
        ok = false;
        break;
      }
      entries_read.insert_or_assign(std::move(key), std::move(value));
    }
    if (!reader.close_object(ok)) return false;
    out = std::move(entries_read);
    return true;
  }
  Status read_value(const JsonValue& value, value_type& out) const {
    if (!value.is_object()) return fail(invalid_type_message(describe_found_value(value), "a map"));
    value_type entries_read;
    for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
      Key key{};
      typename Inner::value_type read{};
      if (auto status = JsonMapKey<Key>::read_value(name, key); !status) return fail(within_entry(status.error(), name));
      if (auto status = inner.read_value(member, read); !status) return fail(within_entry(status.error(), name));
      entries_read.insert_or_assign(std::move(key), std::move(read));
    }
    out = std::move(entries_read);
    return {};
  }
  JsonValue to_value(const value_type& entries) const {
    JsonValue object = JsonValue::object();
    auto& members = object.get_ref<JsonValue::object_t&>();
    for (const auto& [key, value] : entries) {
      members.insert_or_assign(std::string(JsonMapKey<Key>::text(key)), inner.to_value(value));
    }
    return object;
  }
  void write_pretty(JsonPrettyWriter& writer, const value_type& entries) const {
    writer.begin_object();
    for (const auto& [key, value] : entries) {
      writer.key(JsonMapKey<Key>::text(key));
      inner.write_pretty(writer, value);
    }
    writer.end_object();
  }
};

template <JsonEnumType E>
struct JsonEnumCodec {
  using value_type = E;
  static const JsonEnumFormat<E>& format() { return json_enum_format(std::type_identity<E>{}); }

  bool read_text(JsonTextReader& reader, E& out) const {
    std::size_t index = 0;
    if (!format().read_text(reader, index)) return false;
    out = format().value_at(index);
    return true;
  }
  Status read_value(const JsonValue& value, E& out) const {
    std::size_t index = 0;
    auto status = format().read_value(value, index);
    if (status) out = format().value_at(index);
    return status;
  }
  JsonValue to_value(E value) const { return JsonValue(std::string(format().text_of(value))); }
  void write_pretty(JsonPrettyWriter& writer, E value) const { writer.string(format().text_of(value)); }
};

template <JsonRecordType R>
struct JsonRecordCodec {
  using value_type = R;
  static const JsonRecordFormat<R>& format() { return json_record_format(std::type_identity<R>{}); }

  bool read_text(JsonTextReader& reader, R& out) const { return format().read_text(reader, out); }
  Status read_value(const JsonValue& value, R& out) const { return format().read_value(value, out); }
  JsonValue to_value(const R& record) const { return format().to_value(record); }
  void write_pretty(JsonPrettyWriter& writer, const R& record) const { format().write_pretty(writer, record); }
};

template <>
struct JsonCodec<std::string> : JsonTextCodec {};
template <>
struct JsonCodec<bool> : JsonBooleanCodec {};
template <>
struct JsonCodec<std::uint8_t> : JsonUnsignedCodec<std::uint8_t> {
  constexpr JsonCodec() : JsonUnsignedCodec<std::uint8_t>{"u8"} {}
};
template <>
struct JsonCodec<std::uint32_t> : JsonUnsignedCodec<std::uint32_t> {
  constexpr JsonCodec() : JsonUnsignedCodec<std::uint32_t>{"u32"} {}
};
template <>
struct JsonCodec<std::uint64_t> : JsonUnsignedCodec<std::uint64_t> {
  constexpr JsonCodec() : JsonUnsignedCodec<std::uint64_t>{"u64"} {}
};
template <>
struct JsonCodec<std::int64_t> : JsonSignedCodec {};
template <>
struct JsonCodec<double> : JsonFloatCodec {};
template <>
struct JsonCodec<JsonValue> : JsonAnyCodec {};
template <class T>
struct JsonCodec<std::optional<T>> : JsonOptionalCodec<JsonCodec<T>> {};
template <class T>
struct JsonCodec<std::vector<T>> : JsonListCodec<JsonCodec<T>> {};
template <class Key, class T>
struct JsonCodec<std::map<Key, T>> : JsonMapCodec<Key, JsonCodec<T>> {};
template <JsonEnumType E>
struct JsonCodec<E> : JsonEnumCodec<E> {};
template <JsonRecordType R>
struct JsonCodec<R> : JsonRecordCodec<R> {};

}  // namespace clipmora
