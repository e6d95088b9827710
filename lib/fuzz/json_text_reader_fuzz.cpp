// Feeds arbitrary bytes to the JSON text reader, as a generic value and as a
// record of every member kind. No input may crash; every refusal must end with
// a position inside the text; whatever is read must write and read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/json_record.h"
#include "json/json_wire_writer.h"

namespace clipmora {
namespace {

// Every Tone value has a name, so enum members and enum map keys can be written and read back.
enum class Tone { calm, loud, soft };
const JsonEnumFormat<Tone>& json_enum_format(std::type_identity<Tone>) {
  static const JsonEnumFormat<Tone> format{{Tone::calm, "calm"}, {Tone::loud, "loud"}, {Tone::soft, "soft"}};
  return format;
}

struct Leaf {
  std::uint64_t index = 0;
  std::optional<std::string> label;
  bool operator==(const Leaf&) const = default;
};
// Leaf is read strictly; its index goes through json_usize and its label may be absent.
const JsonRecordFormat<Leaf>& json_record_format(std::type_identity<Leaf>) {
  static const JsonRecordFormat<Leaf> format("Leaf", JsonStrictness::strict, {
      required_member("index", &Leaf::index, json_usize),
      optional_member("label", &Leaf::label),
  });
  return format;
}

// One member of each kind the reader supports: string, unsigned and signed integers, double, bool,
// enum, a list of records, string and enum-keyed maps, an optional record and a raw value.
struct Tree {
  std::string name;
  std::uint32_t width = 0;
  std::int64_t offset = 0;
  double ratio = 0;
  bool enabled = true;
  Tone tone = Tone::calm;
  std::vector<Leaf> leaves;
  std::map<std::string, std::string> notes;
  std::map<Tone, std::uint8_t> levels;
  std::optional<Leaf> first;
  JsonValue extra;
  bool operator==(const Tree&) const = default;
};
// Only name is required, so most short objects that carry a string name reach the member readers.
const JsonRecordFormat<Tree>& json_record_format(std::type_identity<Tree>) {
  static const JsonRecordFormat<Tree> format("Tree", JsonStrictness::lenient, {
      required_member("name", &Tree::name),
      defaulted_member("width", &Tree::width),
      defaulted_member("offset", &Tree::offset),
      defaulted_member("ratio", &Tree::ratio),
      defaulted_member("enabled", &Tree::enabled),
      defaulted_member("tone", &Tree::tone),
      defaulted_member("leaves", &Tree::leaves),
      defaulted_member("notes", &Tree::notes),
      defaulted_member("levels", &Tree::levels),
      optional_defaulted_member("first", &Tree::first),
      defaulted_member("extra", &Tree::extra),
  });
  return format;
}

// Aborting makes the fuzzer keep the input as a crash. %.*s is used because detail need not end in
// a NUL.
[[noreturn]] void stop(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The refusal ends with " at line L column C", L and C inside the text.
void check_position(std::string_view text, const std::string& refusal) {
  // rfind takes the last occurrence, so " at line " quoted earlier in the message is skipped.
  const std::size_t at = refusal.rfind(" at line ");
  if (at == std::string::npos) stop("refusal without a position", refusal);
  unsigned long line = 0;
  unsigned long column = 0;
  char rest = 0;
  // A result of exactly 2 means nothing follows the column, because any extra character would fill
  // rest and give 3. Lines count from 1.
  if (std::sscanf(refusal.c_str() + at, " at line %lu column %lu%c", &line, &column, &rest) != 2 || line == 0) {
    stop("malformed position", refusal);
  }
  std::size_t line_start = 0;
  // Reaching line L needs L − 1 line feeds before the end of the text.
  for (unsigned long i = 1; i < line; ++i) {
    const std::size_t feed = text.find('\n', line_start);
    if (feed == std::string_view::npos) stop("line beyond the text", refusal);
    line_start = feed + 1;
  }
  // The column may equal the line length, one past its last character, as at the end of the text.
  const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
  if (column > line_end - line_start) stop("column beyond the line", refusal);
}

template <class T>
void check_round_trip(const T& value) {
  const auto from_file = read_json_text<T>(write_pretty_json(value));
  if (!from_file.ok()) stop("pretty text does not read back", from_file.error());
  if (!(*from_file == value)) stop("pretty text reads back different", write_pretty_json(value));
  const auto from_value = read_json_value<T>(to_json_value(value));
  if (!from_value.ok()) stop("value does not read back", from_value.error());
  if (!(*from_value == value)) stop("value reads back different", write_wire_json(to_json_value(value)));
}

}  // namespace
}  // namespace clipmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace clipmora;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Every input first goes to the generic reader; a refusal must carry a valid position.
  const auto generic = read_json_text<JsonValue>(text);
  if (!generic.ok()) {
    check_position(text, generic.error());
  } else {
    // The re-read value must write the same wire text, so wire output is stable after one round.
    const std::string wire = write_wire_json(*generic);
    const auto again = read_json_text<JsonValue>(wire);
    if (!again.ok()) stop("wire text does not read back", again.error());
    if (write_wire_json(*again) != wire) stop("wire text reads back different", wire);
  }

  const auto tree = read_json_text<Tree>(text);
  if (!tree.ok()) {
    check_position(text, tree.error());
  } else {
    check_round_trip(*tree);
  }
  // Any text the record reader accepts must also be read identically from the generic value of the
  // same text.
  if (generic.ok()) {
    const auto from_value = read_json_value<Tree>(*generic);
    // Text is the stricter source (it also refuses duplicates and keeps no
    // position-free forms), so what it reads a value reads the same.
    if (tree.ok() && (!from_value.ok() || !(*from_value == *tree))) stop("value reader disagrees", text);
  }
  // Returning 0 keeps the input eligible for the fuzzer's corpus; failures abort instead.
  return 0;
}
