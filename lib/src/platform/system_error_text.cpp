/*
 * Maps an errno value to its generic message, such as "No such file or directory".
 */
#include "platform/system_error_text.h"

#include <system_error>

namespace clipmora {

std::string system_error_text(int error_number) {
  return std::generic_category().message(error_number);
}

}  // namespace clipmora
