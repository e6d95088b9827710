#include "render/support/render_fixtures.h"

namespace clipmora::testing {

TranscriptWord recognised(std::string text, std::uint64_t start_ms, std::uint64_t end_ms) {
  return {start_ms, end_ms, std::move(text), 1.0};
}

TranscriptSegment sentence(std::uint64_t start_ms, std::uint64_t end_ms, std::string text,
                           std::vector<TranscriptWord> words) {
  TranscriptSegment segment;
  segment.start_ms = start_ms;
  segment.end_ms = end_ms;
  segment.text = std::move(text);
  segment.words = std::move(words);
  return segment;
}

TranscriptSegment spoken_sentence(const std::vector<SpokenWord>& words) {
  std::string text;
  std::vector<TranscriptWord> recognised_words;
  for (const auto& word : words) {
    if (!text.empty()) text += " ";
    text += word.text;
    recognised_words.push_back(recognised(word.text, word.start_ms, word.end_ms));
  }
  return sentence(words.front().start_ms, words.back().end_ms, text, std::move(recognised_words));
}

AnalyzedSource analysed_video(std::string id, std::vector<TranscriptSegment> sentences) {
  AnalyzedSource source;
  source.source.id = std::move(id);
  source.source.name = "video.mp4";
  source.analysis.transcript_completed = true;
  source.analysis.transcript.language = "vi";
  source.analysis.transcript.segments = std::move(sentences);
  return source;
}

EditSegment cut(std::string source_id, std::uint64_t start_ms, std::uint64_t end_ms) {
  return {std::move(source_id), start_ms, end_ms, "giữ"};
}

HookCaption hook_at(std::uint64_t at_ms, std::string text, HookStyle style, std::optional<std::string> sound,
                    std::string source_id) {
  return {std::move(source_id), 0, at_ms, std::move(text), style, std::move(sound)};
}

SectionMark section_at(std::uint64_t at_ms, std::string sound, std::string source_id) {
  return {std::move(source_id), 0, at_ms, std::move(sound), ""};
}

RenderRequest render_request(std::vector<EditSegment> cuts) {
  RenderRequest request;
  request.job_id = "job-1";
  request.output_path = "/tmp/out.mp4";
  request.width = 1080;
  request.height = 1920;
  request.plan.schema_version = 1;
  request.plan.sources = {{"a", "/videos/a.mp4", "a.mp4", 60'000, true, 1080, 1920},
                          {"b", "/videos/b.mp4", "b.mp4", 60'000, true, 1080, 1920}};
  request.plan.segments = std::move(cuts);
  request.options.burn_subtitles = false;
  request.options.burn_hooks = false;
  request.options.normalize_audio = false;
  request.options.clean_voice = false;
  request.options.hook_sounds = false;
  request.options.dynamic_camera = false;
  request.options.end_card = false;
  return request;
}

}  // namespace clipmora::testing
