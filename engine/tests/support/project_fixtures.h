#pragma once

// Small projects, videos and transcripts for the storage tests, the process
// tests of the project methods and the project benchmarks.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/engine_directories.h"
#include "formats/analysis_records.h"
#include "formats/project_document.h"
#include "testing/file_contents.h"

namespace clipmora::testing {

// The engine's three folders under `root`: data, config and sfx.
EngineDirectories directories_under(const std::filesystem::path& root);

// A probed video with this id and name and plausible other members.
MediaSource sample_media_source(std::string id, std::string name, std::uint64_t duration_ms = 60'000);

// A video whose transcript holds one segment per text, ids from 0, each
// segment 1 s long and 1 s after the previous one.
AnalyzedSource sample_analyzed_source(std::string id, std::string name, const std::vector<std::string>& texts);

// A document that saves: schemaVersion 1, the id, a name, nothing else set.
ProjectDocument sample_project(std::string id, std::string name = "Dự án mẫu");

}  // namespace clipmora::testing
