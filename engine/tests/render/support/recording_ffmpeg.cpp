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
  tools_.script("ffmpeg", "echo \"$*\" >> '" + record_.string() +
                              "'; graph=; next=; for a; do [ -n \"$next\" ] && graph=$(cat \"${a#file:}\"); next=; "
                              "[ \"$a\" = -filter_complex_script ] && next=1; done; printf '%s\\n' \"$graph\" >> '" +
                              graph_record_.string() + "'; " + body);
}

std::vector<std::string> RecordingFfmpeg::runs() const { return record_lines(record_); }

std::vector<std::string> RecordingFfmpeg::graphs() const { return record_lines(graph_record_); }

}  // namespace clipmora::testing
