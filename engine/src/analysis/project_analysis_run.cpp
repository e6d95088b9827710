/*
 * Checks the settings, probes every path, installs or locates the speech model once, and then
 * analyses the videos in order through analyze_media_source. The run emits its own "transcribing"
 * event before each video and its own "completed" event after it. The source's own events come in
 * between. The first failure at any step ends the run and is returned as it is, apart from the
 * model install failure, which is wrapped with the model id.
 */
#include "analysis/project_analysis_run.h"

#include <algorithm>

#include "analysis/model_preparation_progress.h"
#include "analysis/source_analysis.h"
#include "components/speech_models.h"
#include "core/message_format.h"
#include "vocabulary/progress_payloads.h"
#include "core/utf8_text.h"
#include "media/media_probe.h"

namespace clipmora {
namespace {

// Both limits count bytes, not characters.
constexpr std::size_t kMaxModelIdBytes = 100;
constexpr std::size_t kMaxLanguageBytes = 12;

// Only ASCII letters and "-" are allowed; digits and underscores are rejected.
bool is_language_character(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

void emit_run_progress(const EventSink& sink, std::string stage, std::uint64_t index, std::uint64_t count,
                       std::uint64_t percent_numerator, std::string message) {
  AnalysisProgress progress;
  progress.stage = std::move(stage);
  // The numerator is 100 × i or 100 × (i + 1), so the video at index 1 of 4 opens at 100/4 = 25
  // and closes at 200/4 = 50. The max keeps a count of zero from dividing by zero.
  progress.percent = static_cast<std::uint8_t>(percent_numerator / std::max<std::uint64_t>(count, 1));
  progress.message = std::move(message);
  progress.source_index = index;
  progress.source_count = count;
  emit_analysis_progress(sink, std::move(progress));
}

}  // namespace

Status check_analysis_config(const AnalysisConfig& config) {
  // The name is trimmed for this check only, and the limit applies to its size after trimming.
  const std::string_view model_id = trim_white_space(config.whisper_model);
  if (model_id.empty() || model_id.size() > kMaxModelIdBytes) {
    return fail("Tên mô hình nhận diện lời thoại không hợp lệ.");
  }
  // An absent language passes. A present but empty one also passes, because all_of over an empty
  // range is true.
  if (config.language) {
    const std::string& language = *config.language;
    if (language.size() > kMaxLanguageBytes || !std::all_of(language.begin(), language.end(), is_language_character)) {
      return fail("Mã ngôn ngữ nhận diện không hợp lệ.");
    }
  }
  return {};
}

Result<ProjectAnalysis> run_project_analysis(const EngineDirectories& directories, const ToolRunner& tools,
                                                   ComponentInstaller& installer,
                                                   const std::vector<std::string>& paths, const AnalysisConfig& config,
                                                   const EventSink& sink, std::stop_token stop) {
  if (auto checked = check_analysis_config(config); !checked) return checked.failure();
  // Probing comes before the model install, so a bad path fails before any download starts.
  auto sources = probe_media_sources(tools, paths, stop);
  if (!sources) return sources.failure();
  const std::uint64_t count = sources->size();

  const std::string model_id(trim_white_space(config.whisper_model));
  // Every download report is relayed with the video count, so the preparing events carry the same
  // source_count as later events.
  auto model = install_speech_model_files(
      directories, installer, model_id,
      [&](DownloadProgress report) { report_model_preparation(model_id, sink, count, std::move(report)); }, stop);
  if (!model) return fail(fill_message("Không chuẩn bị được mô hình lời thoại {}: {}", {model_id, model.error()}));

  ProjectAnalysis result{kProjectAnalysisSchemaVersion, {}};
  result.sources.reserve(count);
  // Each video is analysed only after the previous one has finished and has been added to the
  // result.
  for (std::uint64_t i = 0; i < count; ++i) {
    const MediaSource& source = (*sources)[i];
    const std::string position = std::to_string(i + 1);
    const std::string total = std::to_string(count);
    emit_run_progress(sink, "transcribing", i, count, 100 * i,
                      fill_message("Đang chuẩn bị nhận diện lời thoại {}/{}: {}", {position, total, source.name}));
    // i and count let the source scale its own 0–100 percent into its slice of the run.
    auto analysed = analyze_media_source(i, count, directories, tools, source, config, sink, stop);
    // Returning here leaves the videos already analysed in their cache files.
    if (!analysed) return analysed.failure();
    result.sources.push_back(AnalyzedSource{source, std::move(analysed->analysis), analysed->cache_hit});
    emit_run_progress(sink, "completed", i, count, 100 * i + 100,
                      fill_message("Đã hoàn tất lời thoại {}/{} video.", {position, total}));
  }
  return result;
}

}  // namespace clipmora
