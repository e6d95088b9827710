#pragma once

// Starting this program again in place of the running process.

#include <string>
#include <vector>

#include "core/result.h"

namespace clipmora {

// Runs this process's own executable (/proc/self/exe) in its place with the
// given arguments (the first is the program's name, as argv[0]); on success
// it does not return. Descriptors marked close-on-exec are closed, the
// others stay open. Fails with the operating system's error text.
Status restart_this_program(const std::vector<std::string>& arguments);

}  // namespace clipmora
