#include "json/json_reading_messages.h"

#include "json/json_found_value.h"

namespace clipmora {

namespace {

std::string quoted_name(std::string_view name) {
  std::string out = "`";
  out.append(name);
  out.push_back('`');
  return out;
}

constexpr std::string_view kPlaceOpening = " at `";

// Where the path of the place the message ends with starts, or npos when it
// names none. A place is " at `", a path (not empty, without a backquote)
// and a closing backquote at the message's end; the messages of the
// readers end otherwise ("missing field `x`" is preceded by "field", the
// lists of names by "or" or a comma).
std::size_t place_path_start(std::string_view message) {
  if (message.size() < 3 || message.back() != '`') return std::string_view::npos;
  const std::size_t opening = message.rfind('`', message.size() - 2);
  if (opening == std::string_view::npos || opening + 2 == message.size() || opening + 1 < kPlaceOpening.size()) {
    return std::string_view::npos;
  }
  if (message.substr(opening + 1 - kPlaceOpening.size(), kPlaceOpening.size()) != kPlaceOpening) {
    return std::string_view::npos;
  }
  return opening + 1;
}

// Puts `step` in front of the place the message names, or names the step
// as its place.
std::string with_step(std::string message, const std::string& step) {
  if (const std::size_t path = place_path_start(message); path != std::string::npos) {
    message.insert(path, message[path] == '[' ? step : step + ".");
    return message;
  }
  message.append(kPlaceOpening).append(step).push_back('`');
  return message;
}

}  // namespace

std::string within_member(std::string message, std::string_view name) {
  return with_step(std::move(message), std::string(name));
}

std::string within_element(std::string message, std::size_t index) {
  return with_step(std::move(message), "[" + std::to_string(index) + "]");
}

std::string within_entry(std::string message, std::string_view key) {
  // The key in its debug form, a backquote written as an escape so that
  // the place keeps none.
  std::string quoted = describe_found_string(key).substr(std::string_view("string ").size());
  for (std::size_t at = quoted.find('`'); at != std::string::npos; at = quoted.find('`', at)) {
    quoted.replace(at, 1, "\\u{60}");
  }
  return with_step(std::move(message), "[" + quoted + "]");
}

std::string outermost_refusal(std::string message) {
  const std::size_t path = place_path_start(message);
  if (path == std::string::npos) return message;
  // One step: a name alone, or one element or entry ("[2]", "[\"k\"]"); a
  // key that holds "][" or "]." keeps its place, which does no harm.
  const std::string_view steps(message.data() + path, message.size() - 1 - path);
  const bool one_step = steps.front() == '['
                            ? steps.find("][") == std::string_view::npos && steps.find("].") == std::string_view::npos
                            : steps.find_first_of(".[") == std::string_view::npos;
  if (one_step) message.erase(path - kPlaceOpening.size());
  return message;
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(length) + ", expected ";
  out.append(expected);
  return out;
}

std::string missing_field_message(std::string_view name) { return "missing field " + quoted_name(name); }

std::string duplicate_field_message(std::string_view name) { return "duplicate field " + quoted_name(name); }

std::string unknown_field_message(std::string_view name, std::string_view expected) {
  std::string out = "unknown field " + quoted_name(name) + ", expected ";
  out.append(expected);
  return out;
}

std::string unknown_variant_message(std::string_view name, std::string_view expected) {
  std::string out = "unknown variant " + quoted_name(name) + ", expected ";
  out.append(expected);
  return out;
}

std::string expected_names_text(std::span<const std::string_view> names) {
  if (names.size() == 1) return quoted_name(names[0]);
  if (names.size() == 2) return quoted_name(names[0]) + " or " + quoted_name(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(quoted_name(names[i]));
  }
  return out;
}

}  // namespace clipmora
