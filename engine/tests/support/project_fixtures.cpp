/*
 * Builds fixed sample values for tests: folder sets under a root, a probed portrait video, an
 * analysed video with one word per transcript segment, and a minimal project.
 */
#include "support/project_fixtures.h"


namespace clipmora::testing {

EngineDirectories directories_under(const std::filesystem::path& root) {
  return EngineDirectories{root / "data", root / "config", root / "sfx"};
}

MediaSource sample_media_source(std::string id, std::string name, std::uint64_t duration_ms) {
  MediaSource source;
  // The path is built from name before name is moved into the source.
  source.path = "/videos/" + name;
  source.id = std::move(id);
  source.name = std::move(name);
  source.duration_ms = duration_ms;
  // 1080 by 1920 makes the sample a portrait video at 30 frames a second.
  source.width = 1080;
  source.height = 1920;
  source.frame_rate = 30.0;
  source.video_codec = "h264";
  source.audio_codec = "aac";
  source.has_audio = true;
  source.size_bytes = 1'000'000;
  return source;
}

AnalyzedSource sample_analyzed_source(std::string id, std::string name, const std::vector<std::string>& texts) {
  AnalyzedSource analyzed;
  // The default duration of sample_media_source applies here.
  analyzed.source = sample_media_source(std::move(id), std::move(name));
  analyzed.analysis.schema_version = 3;
  analyzed.analysis.source_path = analyzed.source.path;
  analyzed.analysis.source_fingerprint = "fingerprint";
  analyzed.analysis.model = "base";
  analyzed.analysis.transcript_completed = true;
  analyzed.analysis.transcript.language = "vi";
  analyzed.analysis.transcript.language_probability = 0.5;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TranscriptSegment segment;
    segment.id = i;
    // Segment i covers 2000·i to 2000·i+1000 ms, so the texts {"a","b"} give 0–1000 and 2000–3000
    // ms, each with a single word spanning it.
    segment.start_ms = 2'000 * i;
    segment.end_ms = 2'000 * i + 1'000;
    segment.text = texts[i];
    segment.words.push_back(TranscriptWord{segment.start_ms, segment.end_ms, texts[i], 0.9});
    analyzed.analysis.transcript.segments.push_back(std::move(segment));
  }
  return analyzed;
}

ProjectDocument sample_project(std::string id, std::string name) {
  ProjectDocument project;
  project.schema_version = 1;
  project.id = std::move(id);
  project.name = std::move(name);
  project.updated_at = "2024-05-01T10:00:00.000Z";
  return project;
}

}  // namespace clipmora::testing
