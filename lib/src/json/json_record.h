#pragma once

// Records of documents and messages: one declarative member table per
// plain struct, from which a program reads JSON text (with positions), reads
// generic values, builds generic values (method results: members sorted by
// name on the wire) and writes the pretty file form (members in declaration
// order).
//
// Declaring a record. In the struct's header, right after it, declare its
// format function (every user of the struct must see it); in the .cpp, list
// the members in declaration order. An enumeration member needs the table of
// its texts, declared the same way (json/json_enum.h).
//
//   struct Clip {
//     std::string path;
//     std::uint64_t duration_ms = 0;
//     std::optional<std::string> note;
//     bool archive = true;                 // the default of a defaulted member
//   };
//   const JsonRecordFormat<Clip>& json_record_format(std::type_identity<Clip>);
//
//   const JsonRecordFormat<Clip>& json_record_format(std::type_identity<Clip>) {
//     static const JsonRecordFormat<Clip> format("Clip", JsonStrictness::strict, {
//         required_member("path", &Clip::path),
//         required_member("durationMs", &Clip::duration_ms),
//         optional_member("note", &Clip::note),
//         defaulted_member("archive", &Clip::archive),
//     });
//     return format;
//   }
//
// Messages call the record "struct Clip" and a short array of it "struct Clip
// with 4 elements". A strict record refuses member names it does not declare
// ("unknown field"); a lenient one skips them with their values.
//
// Member classes:
//   required_member            must be present, in objects and in arrays;
//   optional_member            a std::optional field: absent or `null` in an
//                              object gives none; in an array its element must
//                              stand (`null` allowed);
//   defaulted_member           may be absent, and left off the end of an array:
//                              it then keeps the value the struct's own member
//                              initializer gives it; `null` is refused;
//   optional_defaulted_member  a std::optional field that may be absent or
//                              `null` anywhere, and left off an array.
// The kind comes from the field's type (see json/json_codecs.h); pass a
// codec as a third argument for anything else: json_usize for an index, or a
// member reader of its own.
//
// Using a record (any type with a codec works the same way: a list, a map, an
// enumeration, JsonValue):
//   read_json_text<T>(text)       whole JSON text -> Result<T> (positions)
//   read_json_value<T>(value)     generic value   -> Result<T> (the path to a
//                                 value refused inside a member: "... at
//                                 `hooks[2].atMs`")
//   read_json<T>(reader, out)     one value in the middle of a text being read
//   to_json_value(record)         generic value with every member (none: null)
//   write_pretty_json(record)     the pretty file text; write_json and
//                                 write_json_members compose larger documents.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"
#include "core/json_value.h"
#include "json/json_codecs.h"
#include "json/json_pretty_writer.h"
#include "json/json_text_reader.h"

namespace clipmora {

enum class JsonStrictness { lenient, strict };
enum class JsonMemberClass { required, optional, defaulted, optional_defaulted };

// The reading and writing rules of every record, over its member table; the
// typed JsonRecordFormat binds them to one struct.
class JsonRecordShape {
 public:
  virtual ~JsonRecordShape() = default;

  // The member named exactly `name`, or none.
  std::optional<std::size_t> member_index(std::string_view name) const;
  // "unknown field `{name}`, expected ..." listing every member.
  std::string unknown_field(std::string_view name) const;

 protected:
  struct MemberShape {
    std::string_view name;
    JsonMemberClass member_class;
  };
  JsonRecordShape(std::string_view type_name, JsonStrictness strictness, std::vector<MemberShape> members);

  bool read_record_text(JsonTextReader& reader, void* record) const;
  Status read_record_value(const JsonValue& value, void* record) const;
  JsonValue record_to_value(const void* record) const;
  void write_record_members(JsonPrettyWriter& writer, const void* record) const;

 private:
  virtual bool read_member_text(std::size_t index, JsonTextReader& reader, void* record) const = 0;
  virtual Status read_member_value(std::size_t index, const JsonValue& value, void* record) const = 0;
  virtual JsonValue member_to_value(std::size_t index, const void* record) const = 0;
  virtual void write_member(std::size_t index, JsonPrettyWriter& writer, const void* record) const = 0;

  bool read_object_members(JsonTextReader& reader, void* record) const;
  bool read_array_members(JsonTextReader& reader, void* record) const;
  std::optional<std::size_t> first_missing_required(std::uint64_t seen) const;

  std::string type_text_;       // "struct X"
  std::string length_text_;     // "struct X with N elements"
  std::string expected_names_;  // the list of an "unknown field" message
  JsonStrictness strictness_;
  std::vector<MemberShape> members_;
};

// How one member of a Record is read and written.
template <class Record>
class JsonMemberAccess {
 public:
  virtual ~JsonMemberAccess() = default;
  virtual bool read_text(JsonTextReader& reader, Record& record) const = 0;
  virtual Status read_value(const JsonValue& value, Record& record) const = 0;
  virtual JsonValue to_value(const Record& record) const = 0;
  virtual void write_pretty(JsonPrettyWriter& writer, const Record& record) const = 0;
};

template <class Record, class Field, class Codec>
class JsonFieldAccess final : public JsonMemberAccess<Record> {
 public:
  JsonFieldAccess(Field Record::*field, Codec codec) : field_(field), codec_(std::move(codec)) {}
  bool read_text(JsonTextReader& reader, Record& record) const override {
    return codec_.read_text(reader, record.*field_);
  }
  Status read_value(const JsonValue& value, Record& record) const override {
    return codec_.read_value(value, record.*field_);
  }
  JsonValue to_value(const Record& record) const override { return codec_.to_value(record.*field_); }
  void write_pretty(JsonPrettyWriter& writer, const Record& record) const override {
    codec_.write_pretty(writer, record.*field_);
  }

 private:
  Field Record::*field_;
  Codec codec_;
};

// One line of a member table; made by the *_member functions below.
template <class Record>
struct JsonMember {
  std::string_view name;  // a string literal
  JsonMemberClass member_class;
  std::shared_ptr<const JsonMemberAccess<Record>> access;
};

namespace json_member_detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class Record, class Field, class Codec>
JsonMember<Record> make(std::string_view name, JsonMemberClass member_class, Field Record::*field, Codec codec) {
  static_assert(std::is_same_v<typename Codec::value_type, Field>, "the codec reads another type than the field's");
  return JsonMember<Record>{name, member_class,
                            std::make_shared<const JsonFieldAccess<Record, Field, Codec>>(field, std::move(codec))};
}

}  // namespace json_member_detail

template <class Record, class Field, class Codec = JsonCodec<Field>>
JsonMember<Record> required_member(std::string_view name, Field Record::*field, Codec codec = Codec{}) {
  static_assert(!json_member_detail::is_optional<Field>, "a std::optional field is an optional member");
  return json_member_detail::make(name, JsonMemberClass::required, field, std::move(codec));
}

template <class Record, class Field, class Codec = JsonCodec<Field>>
JsonMember<Record> defaulted_member(std::string_view name, Field Record::*field, Codec codec = Codec{}) {
  static_assert(!json_member_detail::is_optional<Field>, "a std::optional field is an optional member");
  return json_member_detail::make(name, JsonMemberClass::defaulted, field, std::move(codec));
}

// `codec` reads the value that stands when it is not `null`.
template <class Record, class Value, class Codec = JsonCodec<Value>>
JsonMember<Record> optional_member(std::string_view name, std::optional<Value> Record::*field, Codec codec = Codec{}) {
  return json_member_detail::make(name, JsonMemberClass::optional, field,
                                  JsonOptionalCodec<Codec>{std::move(codec)});
}

template <class Record, class Value, class Codec = JsonCodec<Value>>
JsonMember<Record> optional_defaulted_member(std::string_view name, std::optional<Value> Record::*field,
                                             Codec codec = Codec{}) {
  return json_member_detail::make(name, JsonMemberClass::optional_defaulted, field,
                                  JsonOptionalCodec<Codec>{std::move(codec)});
}

template <class Record>
class JsonRecordFormat final : public JsonRecordShape {
 public:
  // Members in declaration order; their names are string literals.
  JsonRecordFormat(std::string_view type_name, JsonStrictness strictness,
                   std::initializer_list<JsonMember<Record>> members)
      : JsonRecordFormat(type_name, strictness, std::vector<JsonMember<Record>>(members)) {}
  // A table put together from parts (members shared by several records).
  JsonRecordFormat(std::string_view type_name, JsonStrictness strictness, std::vector<JsonMember<Record>> members)
      : JsonRecordShape(type_name, strictness, shapes_of(members)), members_(std::move(members)) {}

  // Each reader starts from a default-constructed record and hands it over
  // only when it has been read whole.
  bool read_text(JsonTextReader& reader, Record& out) const {
    Record record{};
    if (!read_record_text(reader, &record)) return false;
    out = std::move(record);
    return true;
  }
  Status read_value(const JsonValue& value, Record& out) const {
    Record record{};
    auto status = read_record_value(value, &record);
    if (status) out = std::move(record);
    return status;
  }
  JsonValue to_value(const Record& record) const { return record_to_value(&record); }
  void write_pretty(JsonPrettyWriter& writer, const Record& record) const {
    writer.begin_object();
    write_record_members(writer, &record);
    writer.end_object();
  }
  // The members, in declaration order, into an object the caller has opened.
  void write_pretty_members(JsonPrettyWriter& writer, const Record& record) const {
    write_record_members(writer, &record);
  }

 private:
  static std::vector<MemberShape> shapes_of(const std::vector<JsonMember<Record>>& members) {
    std::vector<MemberShape> shapes;
    for (const auto& member : members) shapes.push_back(MemberShape{member.name, member.member_class});
    return shapes;
  }
  const JsonMemberAccess<Record>& access(std::size_t index) const { return *members_[index].access; }

  bool read_member_text(std::size_t index, JsonTextReader& reader, void* record) const override {
    return access(index).read_text(reader, *static_cast<Record*>(record));
  }
  Status read_member_value(std::size_t index, const JsonValue& value, void* record) const override {
    return access(index).read_value(value, *static_cast<Record*>(record));
  }
  JsonValue member_to_value(std::size_t index, const void* record) const override {
    return access(index).to_value(*static_cast<const Record*>(record));
  }
  void write_member(std::size_t index, JsonPrettyWriter& writer, const void* record) const override {
    access(index).write_pretty(writer, *static_cast<const Record*>(record));
  }

  std::vector<JsonMember<Record>> members_;
};

// A whole JSON text as a T: only blanks may follow the value.
template <class T>
Result<T> read_json_text(std::string_view text) {
  JsonTextReader reader(text);
  T value{};
  if (!JsonCodec<T>{}.read_text(reader, value) || !reader.expect_end()) return fail(reader.take_failure());
  return value;
}

template <class T>
Result<T> read_json_value(const JsonValue& value) {
  T out{};
  if (auto status = JsonCodec<T>{}.read_value(value, out); !status) return fail(outermost_refusal(status.error()));
  return out;
}

// One T at the reader's position, leaving the reader just behind it.
template <class T>
bool read_json(JsonTextReader& reader, T& out) {
  return JsonCodec<T>{}.read_text(reader, out);
}

template <class T>
JsonValue to_json_value(const T& value) {
  return JsonCodec<T>{}.to_value(value);
}

template <class T>
void write_json(JsonPrettyWriter& writer, const T& value) {
  JsonCodec<T>{}.write_pretty(writer, value);
}

template <JsonRecordType R>
void write_json_members(JsonPrettyWriter& writer, const R& record) {
  json_record_format(std::type_identity<R>{}).write_pretty_members(writer, record);
}

template <class T>
std::string write_pretty_json(const T& value) {
  JsonPrettyWriter writer;
  write_json(writer, value);
  return writer.take();
}

}  // namespace clipmora
