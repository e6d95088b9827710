/*
 * Makes a fresh folder under the system temporary directory when built, and removes it with all
 * its contents when destroyed.
 */
#include "testing/temp_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace clipmora::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "clipmora-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so `pattern` then holds the created path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error-code form keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace clipmora::testing
