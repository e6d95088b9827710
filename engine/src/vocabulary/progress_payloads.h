#pragma once

// The progress payloads of renders, transcript corrections and analyses, and
// the writers that give them their exact JSON shape. Every payload has
// `stage` and `percent`; optional members are written as null, never left
// out. `percent` is passed on as given (0 to 100 by the callers' contract).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vocabulary/event_sink.h"

namespace clipmora {

struct RenderPreparing {
  std::string message;
};
struct RenderRendering {
  std::uint64_t processed_ms = 0;  // output processed so far
};
struct RenderVerifying {
  std::string message;
};
struct RenderCompleted {
  std::string output_path;  // the finished file
};

struct RenderProgress {
  std::uint8_t percent = 0;
  // Decides the stage text and the one further member.
  std::variant<RenderPreparing, RenderRendering, RenderVerifying, RenderCompleted> stage;
};

struct CorrectionProgressEvent {
  std::string stage;  // chosen by the correction run: "trying_pair", "paused", ...
  std::uint8_t percent = 0;
  std::string message;
  std::string source_name;
  std::uint64_t group_number = 0;
  std::uint64_t group_count = 0;
  std::optional<std::uint64_t> attempt;
  std::optional<std::uint64_t> key_number;
  std::optional<std::string> model;
  std::optional<std::string> reason;
  std::optional<std::uint64_t> elapsed_ms;
};

struct AnalysisProgress {
  std::string stage;
  std::uint8_t percent = 0;
  std::string message;
  std::uint64_t source_index = 0;
  std::uint64_t source_count = 0;
};

void emit_render_progress(const EventSink& sink, RenderProgress progress);
void emit_correction_progress(const EventSink& sink, CorrectionProgressEvent progress);
void emit_analysis_progress(const EventSink& sink, AnalysisProgress progress);

}  // namespace clipmora
