#pragma once

// The pretty form in which documents are written to files: two
// spaces of indentation per level, every member and element on its own line,
// ": " between a member's name and its value, "[]" and "{}" for empty arrays
// and objects, no line feed after the last bracket. Members come in the order
// they are written (records write theirs in declaration order; a generic value
// in the byte order of its names). Strings are escaped as on the wire.
//
//   JsonPrettyWriter writer;
//   writer.begin_object();
//   writer.key("schemaVersion");
//   writer.unsigned_number(1);
//   writer.end_object();
//   std::string text = writer.take();   // {\n  "schemaVersion": 1\n}

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"

namespace clipmora {

class JsonPrettyWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Starts a member of the open object; its value follows.
  void key(std::string_view name);

  void string(std::string_view text);
  void unsigned_number(std::uint64_t number);
  void signed_number(std::int64_t number);
  // `null` when the number is not finite.
  void float_number(double number);
  void boolean(bool flag);
  void null();
  void value(const JsonValue& value);

  std::string take() { return std::move(out_); }

 private:
  struct Level {
    bool is_array;
    bool empty;
  };
  void before_value();
  void begin(char bracket, bool is_array);
  void end(char bracket);
  void new_line();

  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace clipmora
