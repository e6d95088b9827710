/*
 * Reads option values from an argument list and turns one Windows command line into such a list,
 * program name first, which read_option_value skips.
 */
#include "main/command_line.h"

#include "core/message_format.h"

namespace clipmora {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Result<std::string> read_option_value(const std::vector<std::string>& arguments, std::string_view option) {
  // Starting at 1 keeps the program name from matching an option; only the first match counts.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != option) continue;
    if (i + 1 == arguments.size()) return fail(fill_message("Thiếu giá trị cho {}.", {option}));
    return arguments[i + 1];
  }
  return fail(fill_message("Thiếu tham số {}.", {option}));
}

std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;

  // The program name: a double quote only toggles quoting.
  std::string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && is_blank(line[i])) {
      break;
    } else {
      program.push_back(line[i]);
    }
  }
  arguments.push_back(std::move(program));

  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    // Trailing blanks add no empty argument, but a quoted pair `""` still yields one.
    if (i == line.size()) return arguments;
    std::string argument;
    quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      // A backslash run before a quote is halved and an odd count adds a literal quote: a\\\"b
      // gives a\"b; elsewhere backslashes stay as they are.
      if (line[i] == '\\') {
        std::size_t backslashes = 0;
        while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
        if (i < line.size() && line[i] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) argument.push_back('"'), ++i;
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (line[i] == '"') {
        // Inside quotes, two quotes in a row give one literal quote and quoting stays on.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument.push_back(line[i++]);
      }
    }
    arguments.push_back(std::move(argument));
  }
}

}  // namespace clipmora
