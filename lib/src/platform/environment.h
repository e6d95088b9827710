#pragma once

// Environment variables of this process.

#include <optional>
#include <string>

namespace clipmora {

std::optional<std::string> environment_variable(const std::string& name);

// Sets the variable for the process and the children it starts. Only safe
// before the process has other threads.
void set_environment_variable(const std::string& name, const std::string& value);

}  // namespace clipmora
