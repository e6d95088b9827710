#include "render/support/recording_ffmpeg.h"

#include <fstream>

namespace clipmora::testing {

void RecordingFfmpeg::script(const std::string& body) {
  tools_.script("ffmpeg", "echo \"$*\" >> '" + record_.string() + "'; " + body);
}

std::vector<std::string> RecordingFfmpeg::runs() const {
  std::vector<std::string> lines;
  std::ifstream file(record_);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

}  // namespace clipmora::testing
