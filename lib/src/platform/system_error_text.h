#pragma once

// The operating system's own text for an error number, as the programs'
// messages carry it after ": ".

#include <string>

namespace clipmora {

std::string system_error_text(int error_number);

}  // namespace clipmora
