/*
 * Analyses one video: finds the storage root and cache file, fingerprints the video file, and then
 * either reuses a valid cached result or makes a fresh transcript and writes it to the cache.
 * Recognition works on samples from audio extraction. A stop token is bridged to the recognizer's
 * atomic cancel flag. A shared SourceProgressReporter carries progress from both paths and scales
 * the source's 0–100 into its share of the run.
 */
#include "analysis/source_analysis.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

#include "analysis/analysis_cache.h"
#include "components/speech_models.h"
#include "core/message_format.h"
#include "vocabulary/progress_payloads.h"
#include "core/utf8_text.h"
#include "media/audio_extraction.h"
#include "platform/files.h"
#include "speech/speech_recognition.h"
#include "storage/storage_root.h"

namespace clipmora {
namespace {

constexpr const char* kCancelled = "Đã hủy tách lời.";

// The transcript of a video without sound: nothing was said.
Transcript silent_transcript(const AnalysisConfig& config) {
  // Uses the configured language or "unknown", with the remaining fields empty or zero.
  return Transcript{config.language.value_or("unknown"), 0.0, {}};
}

// Recognition, with a fault inside it reported as a message.
Result<Transcript> recognize_guarded(const std::vector<float>& samples, const std::filesystem::path& model_folder,
                                           const std::string& model_id, const AnalysisConfig& config,
                                           const std::atomic<bool>& cancel_flag, const SpeechProgressHook& hook) {
  // Exceptions from the recognizer become a failed Result, so a fault ends this video's analysis
  // with a message instead of unwinding through the run.
  try {
    // With no configured language, an empty string is passed.
    return recognize_speech(samples, model_folder, model_id, config.language.value_or(""), cancel_flag, hook);
  } catch (const std::exception& fault) {
    return fail(fill_message("Bộ nhận diện lời thoại dừng bất thường: {}", {fault.what()}));
  } catch (...) {
    return fail("Bộ nhận diện lời thoại dừng bất thường: lỗi không rõ");
  }
}

// The speech of a video with sound, extracted and recognised.
Result<Transcript> recognize_source(const EngineDirectories& directories, const ToolRunner& tools,
                                          const MediaSource& source,
                                          const std::string& model_id, const AnalysisConfig& config,
                                          const SpeechProgressHook& hook, std::stop_token stop) {
  // The model folder and its files are checked before extraction, so a missing model fails before
  // any audio is read.
  auto model_folder = speech_model_directory(directories, model_id);
  if (!model_folder) return model_folder.failure();
  if (!speech_model_files_present(*model_folder)) {
    return fail(missing_speech_model_message(model_id));
  }
  // Shows 1 percent right away, since extraction can take a while before the recognizer reports.
  hook(1, "Đang đọc âm thanh từ video…");
  auto samples =
      extract_audio_samples(tools, source.path, source.duration_ms, stop, extraction_time_limit(source.duration_ms));
  if (!samples) return samples.failure();

  std::atomic<bool> cancel_flag{false};
  // The callback sets the flag when a stop is requested, and runs at once if one already was. It
  // is declared after cancel_flag, so it is deregistered before the flag is destroyed.
  std::stop_callback cancel_on_stop(stop, [&cancel_flag] { cancel_flag = true; });
  auto transcript = recognize_guarded(*samples, *model_folder, model_id, config, cancel_flag, hook);
  // After a stop, whatever the recognizer returned is replaced by the cancel failure, so no
  // partial transcript reaches the cache.
  if (stop.stop_requested()) return fail(kCancelled);
  return transcript;
}

}  // namespace

void report_source_progress(const SourceProgressReporter& reporter, std::string stage, std::uint8_t percent,
                            const std::string& text) {
  // A count of zero is treated as one, so the division is defined.
  const std::uint64_t count = std::max<std::uint64_t>(reporter.source_count, 1);
  // A percent above 100 is clamped, which keeps one source from spilling into the next source's
  // share.
  const std::uint64_t share = std::min<std::uint64_t>(percent, 100);
  AnalysisProgress progress;
  progress.stage = std::move(stage);
  // For example, index 2 of 4 at 50 percent gives (200 + 50) / 4 = 62.
  progress.percent = static_cast<std::uint8_t>((100 * reporter.source_index + share) / count);
  progress.message = fill_message("{}/{} · {} · {}", {std::to_string(reporter.source_index + 1),
                                                      std::to_string(reporter.source_count), reporter.name, text});
  progress.source_index = reporter.source_index;
  progress.source_count = reporter.source_count;
  emit_analysis_progress(reporter.sink, std::move(progress));
}

// Shared ownership keeps the reporter alive as long as any copy of the hook exists, including
// copies held by the recognizer.
SpeechProgressHook forward_transcribing_progress(std::shared_ptr<const SourceProgressReporter> reporter) {
  return [reporter = std::move(reporter)](std::uint8_t percent, const std::string& text) {
    report_source_progress(*reporter, "transcribing", percent, text);
  };
}

Result<SourceAnalysis> analyze_media_source(std::uint64_t source_index, std::uint64_t source_count,
                                                  const EngineDirectories& directories, const ToolRunner& tools,
                                                  const MediaSource& source, const AnalysisConfig& config,
                                                  const EventSink& sink,
                                                  std::stop_token stop) {
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  // The folder is named from config.whisper_model untrimmed, while the stored model is compared
  // against the trimmed id.
  const std::filesystem::path cache_file = analysis_cache_file(*root, source.id, config.whisper_model);
  auto metadata = file_metadata(source.path);
  if (!metadata) return fail(fill_message("Không đọc được video nguồn: {}", {metadata.error()}));
  // The fingerprint is computed once and used both to check the cache and to stamp the new entry.
  const std::string fingerprint = source_fingerprint(source.path, *metadata);
  const auto reporter = std::make_shared<const SourceProgressReporter>(
      SourceProgressReporter{source.name, sink, source_index, source_count});
  const std::string model_id(trim_white_space(config.whisper_model));

  // force skips only the read; a fresh result is still written to the cache.
  if (!config.force) {
    if (auto cached = read_cached_analysis(cache_file, source, fingerprint, model_id)) {
      report_source_progress(*reporter, "cached", 100, "Đã dùng lại kết quả lời thoại trong bộ nhớ đệm.");
      return SourceAnalysis{std::move(*cached), true};
    }
  }

  const SpeechProgressHook hook = forward_transcribing_progress(reporter);
  // Starts as the silent transcript, so a video without audio skips extraction and recognition but
  // is still cached like any other.
  Result<Transcript> transcript = silent_transcript(config);
  if (source.has_audio) transcript = recognize_source(directories, tools, source, model_id, config, hook, stop);
  if (!transcript) return transcript.failure();

  // transcript_completed is set to true, which read_cached_analysis requires on a later run.
  RawMediaAnalysis analysis{kCachedAnalysisSchemaVersion, source.path, fingerprint, model_id, true,
                            std::move(*transcript)};
  // A failed cache write fails the whole analysis, even though the transcript exists.
  if (auto written = write_cached_analysis(cache_file, analysis); !written) return written.failure();
  report_source_progress(*reporter, "completed", 100, "Đã nhận diện xong lời thoại.");
  return SourceAnalysis{std::move(analysis), false};
}

}  // namespace clipmora
