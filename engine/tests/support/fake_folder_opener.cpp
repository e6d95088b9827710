/*
 * Installs a shell script named xdg-open under data_dir/tools/fake-opener/bin and lists its folder
 * as the file-manager tool in installed.json. Each time it runs, the script appends every argument
 * as a line to opened-folders.txt. arguments() reads that file back, and wait_for_arguments
 * rereads it every 10 ms until enough lines exist or the time runs out.
 */
#include "support/fake_folder_opener.h"

#include <fstream>
#include <thread>

namespace clipmora::testing {

FakeFolderOpener::FakeFolderOpener(const std::filesystem::path& data_dir)
    : record_(data_dir / "tools" / "opened-folders.txt") {
  const auto bin = data_dir / "tools" / "fake-opener" / "bin";
  std::filesystem::create_directories(bin);
  // The record path sits inside single quotes in the script, so spaces in it survive.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\" >> '"
                                  << record_.string() << "'; done\n";
  // Setting the permissions to owner_all makes the script executable.
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  std::ofstream(data_dir / "tools" / "installed.json")
      << R"({"tools":{"file-manager":{"version":"1","binDir":")" << bin.string() << R"("}}})";
}

std::vector<std::string> FakeFolderOpener::arguments() const {
  // A missing record file reads as no lines, meaning the opener has not run yet.
  std::ifstream in(record_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FakeFolderOpener::wait_for_arguments(std::size_t count,
                                                              std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto lines = arguments();
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = arguments();
  }
  return lines;
}

}  // namespace clipmora::testing
