/*
 * Thin wrappers over getenv and setenv. A lookup copies the value into a string, and setting
 * always overwrites an existing variable.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace clipmora {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_environment_variable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace clipmora
