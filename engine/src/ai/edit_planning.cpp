/*
 * Turns a project's reviewed transcript and the user's instructions into an edit plan, and writes
 * that plan into the project. create_edit_plan runs every local check before it opens the trace or
 * calls any model: analysis readiness, instruction length, provider pairs, the final transcript,
 * saved prompts and the request build. So a request that cannot succeed never reaches a provider.
 * The prompt is built from the corrected texts, while the analysis in the result carries the
 * subtitle texts.
 */
#include "ai/edit_planning.h"

#include "ai/final_transcript.h"
#include "ai/model_request.h"
#include "ai/plan_reply.h"
#include "ai/plan_request.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "storage/app_log.h"
#include "storage/project_file.h"

namespace clipmora {
namespace {

// Counted in UTF-8 characters, not bytes, so 4,000 letters such as "ế" (three bytes each) still
// pass.
constexpr std::size_t kMaxInstructionCharacters = 4000;
constexpr std::string_view kPlanFile = "ke-hoach/ke-hoach.json";

}  // namespace

const JsonRecordFormat<PlanningResult>& json_record_format(std::type_identity<PlanningResult>) {
  // Built once, on the first call (a function-local static), and shared by every later read and
  // write of a PlanningResult.
  static const JsonRecordFormat<PlanningResult> format("PlanningResult", JsonStrictness::strict, {
      required_member("plan", &PlanningResult::plan),
      required_member("prompt", &PlanningResult::prompt),
      required_member("analysis", &PlanningResult::analysis),
      required_member("corrections", &PlanningResult::corrections),
      required_member("provider", &PlanningResult::provider),
      required_member("model", &PlanningResult::model),
  });
  return format;
}

Result<PlanningResult> create_edit_plan(const AiCallContext& context, const PlanningRequest& request) {
  if (auto ready = check_analysis_ready(request.analysis); !ready) return ready.failure();
  if (utf8_character_count(request.instructions) > kMaxInstructionCharacters) {
    return fail("Yêu cầu biên tập dài quá 4.000 ký tự.");
  }
  auto pairs = default_provider_credentials(context.settings);
  if (!pairs) return pairs.failure();
  auto final_analysis = validate_final_transcript(request.analysis, request.corrections, FinalText::corrected);
  if (!final_analysis) return final_analysis.failure();
  auto prompts = read_saved_prompts(context.directories.data_dir);
  if (!prompts) return prompts.failure();
  auto sent = build_plan_request(context.directories, final_analysis->sources, request.instructions, *prompts);
  if (!sent) return sent.failure();
  const AiHttpClient client = method_http_client(context, kPlanningCallTimeout);
  auto trace = open_ai_trace(context.directories, "ai-edit-plan", "kế hoạch dựng", request.project_id,
                             {{"menu", "biên tập"},
                              {"sourceCount", final_analysis->sources.size()},
                              {"correctionCount", request.corrections.size()},
                              {"removeSilence", request.remove_silence}});
  if (!trace) return trace.failure();

  std::optional<EditPlan> plan;
  // A reply that does not parse into a plan fails only this attempt, so the rotation can move on
  // to the next pair; plan is set only by a reply that parsed.
  auto answered = run_pair_rotation(context, client, *pairs, sent->parts, *trace, [&](const std::string& reply) {
    auto parsed = parse_ai_plan_reply(reply, final_analysis->sources, request.remove_silence);
    if (!parsed) return Status(parsed.failure());
    plan = std::move(*parsed);
    return Status();
  });
  if (!answered) return answered.failure();
  // The same checks run again, now taking each correction's subtitle text; the result becomes the
  // analysis that is returned.
  auto subtitled = validate_final_transcript(request.analysis, request.corrections, FinalText::subtitle);
  if (!subtitled) return subtitled.failure();
  return PlanningResult{std::move(*plan),        std::move(sent->prompt_text),
                        std::move(*subtitled),   request.corrections,
                        std::string(provider_id_name(answered->pair.provider)), answered->pair.model};
}

void save_ai_plan_files(const EngineDirectories& directories, std::string_view project_id, const EditPlan& plan) {
  // A failed write is only logged and nothing is returned, so callers cannot tell whether the file
  // was written.
  auto written = write_project_file(directories, project_id, kPlanFile, write_pretty_json(plan));
  if (!written) {
    (void)append_app_log(directories, "error", "dự án", fill_message("Không ghi được {}: {}", {kPlanFile, written.error()}));
  }
}

}  // namespace clipmora
