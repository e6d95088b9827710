/*
 * Runs the AI correction of every video's transcript, group by group, with pause, resume and
 * cancel. correct_transcripts checks the analysis, resolves the scripts, reads the prompts and
 * default pairs, and builds a client bound to the task's stop token. run_transcript_correction
 * then walks each video's sentence groups in order: it waits while paused, builds the prompt with
 * the video's script, opens a trace and hands the call to run_pair_rotation with a reply parser as
 * validator. A GroupAttempts observer turns each rotation step into a progress event and an
 * application-log line, and the parsed records of all groups are joined into one result.
 */
#include "ai/transcript_correction.h"

#include <algorithm>
#include <chrono>

#include "ai/correction_prompt.h"
#include "ai/reference_script.h"
#include "core/elapsed_time.h"
#include "core/message_format.h"
#include "vocabulary/progress_payloads.h"
#include "storage/app_log.h"

namespace clipmora {
namespace {

// Run-level lines and per-pair rotation lines are logged under separate areas.
constexpr std::string_view kRunArea = "sửa lỗi lời thoại";
constexpr std::string_view kRotationArea = "xoay khóa–mô hình";

std::string number(std::uint64_t value) { return std::to_string(value); }

// The group in progress, as its events name it.
struct GroupProgress {
  // number stays 0 until the first group starts; percent() is called only after it has been
  // raised.
  std::uint64_t number = 0;  // from 1
  std::uint64_t count = 0;
  std::string source_name;

  // This is the share of groups done before this one; for example, group 3 of 4 gives (3 − 1) ×
  // 100 / 4 = 50, and completed_percent() gives 75. Taking the max with 1 keeps a count of 0 from
  // dividing by zero.
  std::uint8_t percent() const { return static_cast<std::uint8_t>((number - 1) * 100 / std::max<std::uint64_t>(count, 1)); }
  std::uint8_t completed_percent() const {
    return static_cast<std::uint8_t>(number * 100 / std::max<std::uint64_t>(count, 1));
  }
};

enum class PairEvent { trying, paused, resumed, error, success };

// The stage, message pattern and application-log level of a pair event.
struct PairEventText {
  std::string_view stage;
  std::string_view message;  // filled with groupNumber, groupCount, keyNumber, model (or just the last two)
  // Whether the pattern takes the group number and count; the paused and resumed patterns name
  // only the key and the model.
  bool names_group;
  // "warning" for a failed pair, "success" for the winning one, "info" for the others.
  std::string_view log_level;
};

PairEventText text_of(PairEvent event) {
  switch (event) {
    case PairEvent::trying:
      return {"trying_pair", "Nhóm {}/{}: đang thử Khóa {} × {}", true, "info"};
    case PairEvent::paused:
      return {"paused", "Đã tạm dừng trước Khóa {} × {}", false, "info"};
    case PairEvent::resumed:
      return {"resumed", "Đang tiếp tục từ Khóa {} × {}", false, "info"};
    case PairEvent::error:
      return {"pair_failed", "Nhóm {}/{}: Khóa {} × {} lỗi, chuyển cặp tiếp theo", true, "warning"};
    // The success case breaks out to the final return, which also serves any value outside the
    // enum.
    case PairEvent::success:
      break;
  }
  return {"pair_succeeded", "Nhóm {}/{}: Khóa {} × {} thành công", true, "success"};
}

// The attempts of one group: the checkpoint before each pair, the watch for
// a stop once its call returns, and an event and a log line for each step.
class GroupAttempts : public RotationObserver {
 public:
  // Holds references only; the group, sink and control must outlive the rotation, and
  // run_transcript_correction creates this object inside the group loop, where all of them live.
  GroupAttempts(const AiCallContext& context, const GroupProgress& group, const EventSink& progress,
                CorrectionTaskControl& control)
      : context_(context), group_(group), progress_(progress), control_(control) {}

  Status before_call(const RotationAttempt& attempt) override {
    // The state is read before waiting, so the paused and resumed events are sent only when this
    // pair actually waited.
    const bool paused = control_.state() == CorrectionState::paused;
    if (paused) report(PairEvent::paused, attempt, std::nullopt, 0);
    // A failed wait is returned unchanged, which ends the rotation before the call.
    if (auto go_on = control_.wait_if_paused(); !go_on) return go_on;
    if (paused) report(PairEvent::resumed, attempt, std::nullopt, 0);
    // Timing starts after any pause, so elapsed_ms covers only the call.
    started_ = std::chrono::steady_clock::now();
    // The trying event carries no elapsed time, while paused and resumed carry 0.
    report(PairEvent::trying, attempt, std::nullopt, std::nullopt);
    return {};
  }
  // A call that a cancel abandoned ends the run; its outcome is dropped.
  Status after_call(const RotationAttempt&) override {
    // The state is checked after the call returns, so a reply that arrived during a cancel is
    // discarded.
    if (control_.state() == CorrectionState::stopped) return fail(std::string(kCorrectionStoppedMessage));
    return {};
  }
  // failed and succeeded report the time since the timestamp taken in before_call.
  void failed(const RotationAttempt& attempt, const std::string& reason) override {
    report(PairEvent::error, attempt, reason, elapsed_ms_since(started_));
  }
  void succeeded(const RotationAttempt& attempt) override {
    report(PairEvent::success, attempt, "Thành công", elapsed_ms_since(started_));
  }

 private:
  void report(PairEvent event, const RotationAttempt& attempt, std::optional<std::string> reason,
              std::optional<std::uint64_t> elapsed_ms) {
    const PairEventText text = text_of(event);
    const std::string key = number(attempt.key_number);
    const std::string& model = attempt.pair.model;
    CorrectionProgressEvent payload;
    payload.stage = std::string(text.stage);
    // Every pair event of a group shows the group's starting percentage, so progress does not move
    // while pairs are tried.
    payload.percent = group_.percent();
    // names_group decides whether the pattern is filled with four values or with just the key and
    // the model.
    payload.message = text.names_group
                          ? fill_message(text.message, {number(group_.number), number(group_.count), key, model})
                          : fill_message(text.message, {key, model});
    payload.source_name = group_.source_name;
    payload.group_number = group_.number;
    payload.group_count = group_.count;
    payload.attempt = attempt.number;
    payload.key_number = attempt.key_number;
    payload.model = model;
    payload.reason = reason;
    payload.elapsed_ms = elapsed_ms;
    // The log line follows the event and its failure is ignored; a pending call is logged with the
    // sending text and 0 ms.
    emit_correction_progress(progress_, std::move(payload));
    (void)append_app_log(context_.directories, text.log_level, kRotationArea,
                         fill_message("Nhóm {}/{}; lần {}; Khóa {} × {}; {}; {} mili giây",
                                      {number(group_.number), number(group_.count), number(attempt.number), key, model,
                                       reason ? *reason : std::string("Đang gửi yêu cầu."),
                                       number(elapsed_ms.value_or(0))}));
  }

  const AiCallContext& context_;
  const GroupProgress& group_;
  const EventSink& progress_;
  CorrectionTaskControl& control_;
  // Set in before_call, and read by failed and succeeded for the elapsed time.
  std::chrono::steady_clock::time_point started_;
};

// Group-level events carry no attempt, key or model, unlike GroupAttempts::report.
void emit_group_event(const EventSink& progress, std::string stage, std::uint8_t percent, std::string message,
                      const GroupProgress& group) {
  CorrectionProgressEvent payload;
  payload.stage = std::move(stage);
  payload.percent = percent;
  payload.message = std::move(message);
  payload.source_name = group.source_name;
  payload.group_number = group.number;
  payload.group_count = group.count;
  emit_correction_progress(progress, std::move(payload));
}

JsonValue trace_metadata(const GroupProgress& group, const AnalyzedSource& video, bool has_script,
                         const std::vector<TranscriptFileSentence>& sentences) {
  // Puts the ids of the group's sentences into the trace, in group order.
  JsonValue segment_ids = JsonValue::array();
  for (const auto& sentence : sentences) segment_ids.push_back(sentence.id);
  return {{"menu", "biên tập"},
          {"groupNumber", group.number},
          {"groupCount", group.count},
          {"sourceId", video.source.id},
          {"sourceName", video.source.name},
          {"hasReferenceScript", has_script},
          {"segmentIds", std::move(segment_ids)}};
}

}  // namespace

// The format is strict and all three members are required.
const JsonRecordFormat<CorrectionRunResult>& json_record_format(std::type_identity<CorrectionRunResult>) {
  static const JsonRecordFormat<CorrectionRunResult> format("CorrectionRunResult", JsonStrictness::strict, {
      required_member("corrections", &CorrectionRunResult::corrections),
      required_member("provider", &CorrectionRunResult::provider),
      required_member("model", &CorrectionRunResult::model),
  });
  return format;
}

Result<CorrectionRunResult> run_transcript_correction(const AiCallContext& context, const AiHttpClient& client,
                                                            const CorrectionRunRequest& request) {
  // Groups are counted over all videos up front, so numbering and percentages run across the whole
  // project; for example, videos of 2 and 3 groups give groups 1 to 5.
  std::uint64_t group_count = 0;
  for (const auto& video : request.analysis.sources) {
    group_count += split_into_batches(video.analysis.transcript.segments.size()).size();
  }
  GroupProgress group{0, group_count, ""};
  std::vector<AiCorrectedTranscript> results;
  std::optional<KeyModelPair> last_pair;
  // Starting from the first configured pair lets a run with no groups still end with a provider
  // and a model.
  if (!request.pairs.empty()) last_pair = request.pairs.front();

  for (const auto& video : request.analysis.sources) {
    const auto groups = split_into_batches(video.analysis.transcript.segments.size());
    // A video without segments yields no groups and is skipped, together with its script.
    if (groups.empty()) continue;
    std::optional<std::string> script;
    // The script is logged once per video, not once per group.
    if (const auto found = request.scripts.find(video.source.id); found != request.scripts.end()) {
      script = found->second;
      (void)append_app_log(context.directories, "info", kRunArea,
                           fill_message("Gửi kèm kịch bản tham chiếu cho '{}'.", {video.source.name}));
    }
    for (const CorrectionGroup& indices : groups) {
      // A pause is honoured between groups as well as before each pair; a failed wait ends the
      // run.
      if (auto go_on = request.control.wait_if_paused(); !go_on) return go_on.failure();
      // The number is raised before the first event, so percent() never sees 0.
      group.number += 1;
      group.source_name = video.source.name;
      emit_group_event(request.progress, "preparing_group", group.percent(),
                       fill_message("Đang gửi nhóm câu {}/{}: {}",
                                    {number(group.number), number(group.count), video.source.name}),
                       group);
      (void)append_app_log(context.directories, "info", kRunArea,
                           fill_message("Bắt đầu nhóm câu {}/{}: {}",
                                        {number(group.number), number(group.count), video.source.name}));

      const auto sentences = correction_group_sentences(video, indices);
      // Every group of a video carries the same script and the same prompt; only its sentences
      // differ.
      const auto attachments = correction_group_attachments(sentences, script, std::nullopt);
      const ContentParts parts = request_content_parts(
          attachments, join_prompt_sections(build_correction_prompt(request.prompts, script.has_value())));
      // There is one trace per group, named after the video; a trace that cannot be opened ends
      // the whole run.
      auto trace = open_ai_trace(context.directories, "ai-transcript-correction", video.source.name,
                                 request.project_id, trace_metadata(group, video, script.has_value(), sentences));
      if (!trace) return trace.failure();

      std::vector<AiCorrectedTranscript> records;
      GroupAttempts attempts(context, group, request.progress, request.control);
      // The validator keeps the records of the reply that parsed; a reply that fails to parse is a
      // failed attempt, and the rotation moves on.
      auto answered = run_pair_rotation(
          context, client, request.pairs, parts, *trace,
          [&](const std::string& reply) {
            auto parsed = parse_correction_reply(reply, indices, video);
            if (!parsed) return Status(parsed.failure());
            records = std::move(*parsed);
            return Status();
          },
          &attempts);
      // A group that no pair answers ends the run, and the records of earlier groups are dropped
      // with it.
      if (!answered) return answered.failure();
      results.insert(results.end(), records.begin(), records.end());
      // The answering pair becomes last_pair, so the final event and the result name the pair of
      // the last group.
      last_pair = answered->pair;
      emit_group_event(request.progress, "group_completed", group.completed_percent(),
                       fill_message("Đã soát nhóm câu {}/{}.", {number(group.number), number(group.count)}), group);
    }
  }
  // last_pair is empty only when request.pairs is empty and no group set it.
  if (!last_pair) return fail("Chưa cấu hình trí tuệ nhân tạo.");

  CorrectionProgressEvent completed;
  completed.stage = "completed";
  completed.percent = 100;
  completed.message = fill_message("Đã soát đủ {} nhóm câu.", {number(group_count)});
  // The completed event reports the group count as the group number, for example 5 of 5.
  completed.group_number = group_count;
  completed.group_count = group_count;
  completed.model = last_pair->model;
  emit_correction_progress(request.progress, std::move(completed));
  (void)append_app_log(context.directories, "success", kRunArea,
                       fill_message("Đã soát đủ {} nhóm câu bằng {}.", {number(group_count), last_pair->model}));
  // Provider and model come from last_pair, so when groups were answered by different pairs, the
  // result names only the last one.
  return CorrectionRunResult{std::move(results), std::string(provider_id_name(last_pair->provider)), last_pair->model};
}

Result<CorrectionRunResult> correct_transcripts(const AiCallContext& context, const ProjectAnalysis& analysis,
                                                      const std::map<std::string, std::string>& scripts,
                                                      const std::optional<std::string>& project_id,
                                                      const EventSink& progress, CorrectionTaskControl& control) {
  // The engine's end stops the run like a cancel: it wakes a paused run and
  // abandons a call in flight.
  std::stop_callback end_of_request(context.stop, [&control] { control.cancel(); });
  // The checks come in order, each failure returned as it is: analysis readiness, then scripts,
  // saved prompts and default pairs, all before any network call.
  if (auto ready = check_analysis_ready(analysis); !ready) return ready.failure();
  auto resolved = resolve_reference_scripts(analysis.sources, scripts);
  if (!resolved) return resolved.failure();
  // Prompts are read once per run, so edits made during the run apply only to the next run.
  auto prompts = read_saved_prompts(context.directories.data_dir);
  if (!prompts) return prompts.failure();
  auto pairs = default_provider_credentials(context.settings);
  if (!pairs) return pairs.failure();
  // The client takes the control's stop token, so a cancel can abandon a call in flight.
  const AiHttpClient client =
      build_ai_http_client(context.settings.origins(), kCorrectionCallTimeout, control.stop_token());
  return run_transcript_correction(
      context, client, CorrectionRunRequest{analysis, *resolved, *prompts, *pairs, project_id, progress, control});
}

}  // namespace clipmora
