#pragma once

// FFmpeg as a script of the in-code fake tools that first writes its
// arguments, one run a line, to a record file, and the filter graph it reads
// from its "-filter_complex_script" file to another, then runs the script's
// body (which may hand over to the real FFmpeg with `exec ffmpeg "$@"`).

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
  // The filter graph of every run so far, in order ("" for a run without one).
  std::vector<std::string> graphs() const;

 private:
  FakeTools& tools_;
  std::filesystem::path record_;
  std::filesystem::path graph_record_ = record_.string() + "-graphs";
};

}  // namespace clipmora::testing
