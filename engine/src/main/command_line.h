#pragma once

// The engine's command line: the options --data-dir, --config-dir and
// --sfx-dir, each followed by a folder, in any order among other arguments.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace clipmora {

// The argument after the first argument equal to `option` (the program name
// first in `arguments` is skipped), whatever it is. Fails with "Thiếu tham số
// {}." when no argument equals the option, and "Thiếu giá trị cho {}." when
// the option is the last argument.
Result<std::string> read_option_value(const std::vector<std::string>& arguments, std::string_view option);

// Splits a Windows command line into its arguments by the rules of the
// Microsoft C run time, the program name first. On Windows the engine takes
// its arguments this way from the one command-line text the system gives it.
std::vector<std::string> split_windows_command_line(std::string_view command_line);

}  // namespace clipmora
