#pragma once

// The engine's own environment variables.

#include <optional>
#include <string>

namespace clipmora {

std::optional<std::string> environment_variable(const std::string& name);

}  // namespace clipmora
