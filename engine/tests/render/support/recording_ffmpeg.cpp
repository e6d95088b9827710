#include "render/support/recording_ffmpeg.h"

#include <fstream>

namespace clipmora::testing {

namespace {

std::vector<std::string> record_lines(const std::filesystem::path& record) {
  std::vector<std::string> lines;
  std::ifstream file(record);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

}  // namespace

void RecordingFfmpeg::script(const std::string& body) {
  // Runs started at once write their lines in turn, under a lock on the
  // record that ends with the run at the latest.
  tools_.script("ffmpeg", "graph=; next=; for a; do [ -n \"$next\" ] && graph=$(cat \"${a#file:}\"); next=; "
                          "[ \"$a\" = -filter_complex_script ] && next=1; done; exec 9>>'" +
                              record_.string() + ".lock'; flock 9; echo \"$*\" >> '" + record_.string() +
                              "'; printf '%s\\n' \"$graph\" >> '" + graph_record_.string() + "'; exec 9>&-; " + body);
}

std::vector<std::string> RecordingFfmpeg::runs() const { return record_lines(record_); }

std::vector<std::string> RecordingFfmpeg::graphs() const { return record_lines(graph_record_); }

}  // namespace clipmora::testing
