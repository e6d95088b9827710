#pragma once

// A stand-in for the desktop's file manager: an "xdg-open" script installed
// as a tool of the data folder (tools/installed.json), which appends each of
// its arguments as one line to a record file. The engine finds it through
// its launcher of external tools; a test in the engine's own process loads
// the tool folders with load_tool_directories.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/waiting.h"

namespace clipmora::testing {

class FakeFolderOpener {
 public:
  // Installs the script under `data_dir`/tools and lists it in installed.json.
  explicit FakeFolderOpener(const std::filesystem::path& data_dir);

  // The arguments of every run so far, one per line, once `count` lines have
  // come (or the time is up).
  std::vector<std::string> wait_for_arguments(std::size_t count,
                                              std::chrono::milliseconds timeout = kPatience) const;
  // What has been recorded so far.
  std::vector<std::string> arguments() const;

 private:
  std::filesystem::path record_;
};

}  // namespace clipmora::testing
