#pragma once

// The analysis of one video of an analysis run: its recognised speech, taken
// from the analysis cache when a valid result is there, otherwise extracted
// with FFmpeg, recognised and cached.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "vocabulary/event_sink.h"
#include "formats/analysis_config.h"
#include "formats/analysis_records.h"
#include "formats/media_source.h"
#include "speech/speech_recognition.h"
#include "tools/tool_runner.h"

namespace clipmora {

// Where one source's progress goes: its share of the run's 0 to 100 percent
// and the "i/n · name · text" messages.
struct SourceProgressReporter {
  std::string name;
  EventSink sink;
  std::uint64_t source_index = 0;
  std::uint64_t source_count = 0;
};

// Sends one AnalysisProgress: percent ⌊(100 i + min(p, 100)) ÷ max(n, 1)⌋
// and the message "{i+1}/{n} · {name} · {text}".
void report_source_progress(const SourceProgressReporter& reporter, std::string stage, std::uint8_t percent,
                            const std::string& text);

// The recognizer's progress hook: each (percent, text) becomes a
// "transcribing" event of the source.
SpeechProgressHook forward_transcribing_progress(std::shared_ptr<const SourceProgressReporter> reporter);

struct SourceAnalysis {
  RawMediaAnalysis analysis;
  bool cache_hit = false;
};

// Analyses source `source_index` of `source_count`. `config.whisper_model`
// is trimmed of white space for the model id. A stop request (the end of
// the engine's input) kills FFmpeg or cancels recognition; nothing is
// written to the cache then.
Result<SourceAnalysis> analyze_media_source(std::uint64_t source_index, std::uint64_t source_count,
                                                  const EngineDirectories& directories, const ToolRunner& tools,
                                                  const MediaSource& source,
                                                  const AnalysisConfig& config, const EventSink& sink,
                                                  std::stop_token stop);

}  // namespace clipmora
