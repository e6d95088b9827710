#pragma once

// Which files of a folder a program run has opened, as the kernel reports
// every open (inotify): also a file opened and closed again at once, which
// a look at the program's open descriptors would miss.

#include <filesystem>
#include <set>
#include <string>

namespace clipmora::testing {

class FileOpens {
 public:
  // Watches the files right inside `folder` from now on.
  explicit FileOpens(const std::filesystem::path& folder);
  ~FileOpens();
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  bool watching() const { return watch_ >= 0; }
  // The names of the files opened since the watch began, by anyone; the
  // folder itself is not counted.
  const std::set<std::string>& opened();

 private:
  int inotify_ = -1;
  int watch_ = -1;
  std::set<std::string> opened_;
};

}  // namespace clipmora::testing
