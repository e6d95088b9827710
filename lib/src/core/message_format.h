#pragma once

// Message texts with "{}" placeholders, filled in order: the programs'
// messages are written in that form ("Thiếu tham số {}.").

#include <initializer_list>
#include <string>
#include <string_view>

namespace clipmora {

// Replaces each "{}" of `pattern`, left to right, with the next argument.
// Placeholders beyond the arguments stay as they are; extra arguments are unused.
inline std::string fill_message(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (next != args.end() && pattern.compare(i, 2, "{}") == 0) {
      out.append(*next++);
      i += 2;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

}  // namespace clipmora
