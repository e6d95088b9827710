#pragma once

// Which files of a folder a program run has opened, as the kernel reports
// every open (inotify): also a file opened and closed again at once, which
// a look at the program's open descriptors would miss.

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace clipmora::testing {

class FileOpens {
 public:
  // Watches the files right inside `folder` from now on.
  explicit FileOpens(const std::filesystem::path& folder);
  // Watches the files right inside each of `folders`.
  explicit FileOpens(const std::vector<std::filesystem::path>& folders);
  ~FileOpens();
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  bool watching() const;
  // The names of the files opened since the watch began, by anyone; the
  // folders themselves are not counted.
  const std::set<std::string>& opened();
  // Every open so far in the order they came: the folder's place among
  // those watched and the file's name. Two opens of one file one right
  // after the other may come as one.
  const std::vector<std::pair<std::size_t, std::string>>& in_order();

 private:
  void read_events();

  int inotify_ = -1;
  std::vector<int> watches_;
  std::set<std::string> opened_;
  std::vector<std::pair<std::size_t, std::string>> in_order_;
};

}  // namespace clipmora::testing
