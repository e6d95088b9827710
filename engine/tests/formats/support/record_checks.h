#pragma once

// Checks for the engine's document records: a text read through both readers
// (the refusals compared without the text reader's position and the value
// reader's place, which the tests of the JSON core pin), texts of objects
// built member by member, and
// (from record_round_trip.h) records written by each writer and read back.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "json/json_record.h"
#include "reading_check.h"
#include "record_round_trip.h"

namespace clipmora::testing_records {

// Like check_reading, with text refusals given without their position and
// value refusals without their place (the tests of the JSON core pin both).
template <class T>
void check_record_reading(const ReadingCase& reading) {
  check_reading<T>(reading, TextRefusal::without_position);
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

}  // namespace clipmora::testing_records
