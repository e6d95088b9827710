#pragma once

// Checks for the engine's document records: a text read through both readers
// (the refusal of the text reader compared without its position, which the
// tests of the JSON core pin), and a record written by each writer and read
// back.

#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <string_view>

#include "formats/json_record.h"
#include "formats/json_wire_writer.h"
#include "reading_check.h"

namespace clipmora::testing_records {

// The refusal without its " at line L column C" ending (which must be there).
inline std::string without_position(const std::string& refusal) {
  static const std::regex position(" at line [0-9]+ column [0-9]+$");
  std::smatch found;
  if (!std::regex_search(refusal, found, position)) {
    ADD_FAILURE() << "no position in: " << refusal;
    return refusal;
  }
  return refusal.substr(0, static_cast<std::size_t>(found.position()));
}

// Like check_reading, with text refusals given without their position.
template <class T>
void check_record_reading(const ReadingCase& reading) {
  SCOPED_TRACE(reading.text);
  const auto from_text = read_json_text<T>(reading.text);
  if (reading.text_refusal) {
    ASSERT_FALSE(from_text.ok());
    EXPECT_EQ(without_position(from_text.error()), *reading.text_refusal);
  } else {
    ASSERT_TRUE(from_text.ok()) << from_text.error();
  }
  const auto generic = read_json_text<JsonValue>(reading.text);
  if (!generic.ok()) return;
  const auto from_value = read_json_value<T>(*generic);
  if (reading.value_refusal) {
    ASSERT_FALSE(from_value.ok());
    EXPECT_EQ(from_value.error(), *reading.value_refusal);
  } else {
    ASSERT_TRUE(from_value.ok()) << from_value.error();
    if (from_text.ok()) EXPECT_TRUE(*from_text == *from_value);
  }
}

// One member of an object written as JSON text: its name and its value's text.
struct MemberText {
  std::string_view name;
  std::string_view value;
};

// The object of `members` in their order, with the member `name` given the
// value `value` instead (added at the end when not among them), or left out
// when `value` is empty.
inline std::string object_text(std::initializer_list<MemberText> members, std::string_view name = {},
                               std::string_view value = {}) {
  std::string text = "{";
  bool replaced = false;
  const auto add = [&text](std::string_view member, std::string_view member_value) {
    if (text.size() > 1) text += ',';
    text.append("\"").append(member).append("\":").append(member_value);
  };
  for (const auto& member : members) {
    if (!name.empty() && member.name == name) {
      replaced = true;
      if (!value.empty()) add(member.name, value);
    } else {
      add(member.name, member.value);
    }
  }
  if (!name.empty() && !replaced && !value.empty()) add(name, value);
  return text + "}";
}

// The same refusal from text (without position) and from the parsed value.
inline ReadingCase refused(std::string_view text, std::string_view message) { return {text, message, message}; }

// Written as the pretty file form, as a generic value and as a wire line, each
// reads back equal to `record`.
template <class T>
void expect_round_trip(const T& record) {
  const std::string file = write_pretty_json(record);
  const auto from_file = read_json_text<T>(file);
  ASSERT_TRUE(from_file.ok()) << from_file.error() << "\n" << file;
  EXPECT_TRUE(*from_file == record) << file;

  const JsonValue value = to_json_value(record);
  const auto from_value = read_json_value<T>(value);
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_TRUE(*from_value == record);

  const std::string wire = write_wire_json(value);
  const auto wire_value = read_json_text<JsonValue>(wire);
  ASSERT_TRUE(wire_value.ok()) << wire_value.error();
  const auto from_wire = read_json_value<T>(*wire_value);
  ASSERT_TRUE(from_wire.ok()) << from_wire.error() << "\n" << wire;
  EXPECT_TRUE(*from_wire == record) << wire;
}

}  // namespace clipmora::testing_records
