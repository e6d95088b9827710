#include "vocabulary/progress_payloads.h"

namespace clipmora {
namespace {

template <class T>
JsonValue or_null(std::optional<T> value) {
  return value ? JsonValue(std::move(*value)) : JsonValue(nullptr);
}

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

void emit_render_progress(const EventSink& sink, RenderProgress progress) {
  JsonValue payload = JsonValue::object();
  payload["percent"] = progress.percent;
  std::visit(Overloaded{
                 [&](RenderPreparing& stage) {
                   payload["stage"] = "preparing";
                   payload["message"] = std::move(stage.message);
                 },
                 [&](RenderRendering& stage) {
                   payload["stage"] = "rendering";
                   payload["processed_ms"] = stage.processed_ms;
                 },
                 [&](RenderVerifying& stage) {
                   payload["stage"] = "verifying";
                   payload["message"] = std::move(stage.message);
                 },
                 [&](RenderCompleted& stage) {
                   payload["stage"] = "completed";
                   payload["output_path"] = std::move(stage.output_path);
                 },
             },
             progress.stage);
  sink(std::move(payload));
}

void emit_correction_progress(const EventSink& sink, CorrectionProgressEvent progress) {
  JsonValue payload = JsonValue::object();
  payload["stage"] = std::move(progress.stage);
  payload["percent"] = progress.percent;
  payload["message"] = std::move(progress.message);
  payload["sourceName"] = std::move(progress.source_name);
  payload["groupNumber"] = progress.group_number;
  payload["groupCount"] = progress.group_count;
  payload["attempt"] = or_null(progress.attempt);
  payload["keyNumber"] = or_null(progress.key_number);
  payload["model"] = or_null(std::move(progress.model));
  payload["reason"] = or_null(std::move(progress.reason));
  payload["elapsedMs"] = or_null(progress.elapsed_ms);
  sink(std::move(payload));
}

void emit_analysis_progress(const EventSink& sink, AnalysisProgress progress) {
  JsonValue payload = JsonValue::object();
  payload["stage"] = std::move(progress.stage);
  payload["percent"] = progress.percent;
  payload["message"] = std::move(progress.message);
  payload["sourceIndex"] = progress.source_index;
  payload["sourceCount"] = progress.source_count;
  sink(std::move(payload));
}

}  // namespace clipmora
