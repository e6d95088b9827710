#pragma once

// What a transcript export wrote: one item per video and the totals.

#include <cstdint>
#include <string>
#include <vector>

namespace clipmora {

struct TranscriptExportItem {
  std::string source_id;
  std::string source_name;
  std::string json_path;
  std::string srt_path;
  std::string text_path;
  std::uint64_t segment_count = 0;
  std::uint64_t word_count = 0;
};

struct TranscriptExportSummary {
  std::string directory;
  std::string manifest_path;
  std::vector<TranscriptExportItem> files;
  std::uint64_t source_count = 0;
  std::uint64_t segment_count = 0;
  std::uint64_t word_count = 0;
};

}  // namespace clipmora
