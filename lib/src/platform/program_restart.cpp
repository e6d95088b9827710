/*
 * Replaces this process with its own executable through execv, and returns only when that fails.
 */
#include "platform/program_restart.h"

#include <unistd.h>

#include <cerrno>

#include "platform/system_error_text.h"

namespace clipmora {

Status restart_this_program(const std::vector<std::string>& arguments) {
  // execv takes writable char pointers in a list that ends in a null pointer, so the arguments are
  // copied first.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
  return fail(system_error_text(errno));
}

}  // namespace clipmora
