#pragma once

// FFmpeg as a script of the in-code fake tools that first writes its
// arguments, one run a line, to a record file, then runs the script's body
// (which may hand over to the real FFmpeg with `exec ffmpeg "$@"`).

#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_tools.h"

namespace clipmora::testing {

class RecordingFfmpeg {
 public:
  RecordingFfmpeg(FakeTools& tools, std::filesystem::path record) : tools_(tools), record_(std::move(record)) {}

  // FFmpeg runs `body` from now on.
  void script(const std::string& body);
  // The arguments of every run so far, joined by spaces, in order.
  std::vector<std::string> runs() const;

 private:
  FakeTools& tools_;
  std::filesystem::path record_;
};

}  // namespace clipmora::testing
