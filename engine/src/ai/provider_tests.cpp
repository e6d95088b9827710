/*
 * Runs the three provider checks of the AI settings screen. Each one first resolves the named
 * provider and its key–model pairs through tested_provider, then builds an HTTP client with its
 * own timeout and opens one trace under its own trace name before any call. The connection test
 * leaves the choice of pair to run_pair_rotation and validates the reply as JSON. The run test
 * walks the rotation order itself so that it can time and report every attempt and record the
 * winner. The key diagnosis walks the pairs key by key in resolved order and records nothing.
 */
#include "ai/provider_tests.h"

#include <algorithm>
#include <chrono>

#include "ai/providers.h"
#include "core/elapsed_time.h"
#include "core/message_format.h"
#include "core/utf8_text.h"

namespace clipmora {
namespace {

using std::chrono::milliseconds;

// Each test has its own timeout for one model call: 45 s for the short JSON check, 180 s for a
// user's question, 30 s for each diagnosis call.
constexpr milliseconds kConnectionTestTimeout{45'000};
constexpr milliseconds kRunTestTimeout{180'000};
constexpr milliseconds kDiagnosisTimeout{30'000};
// Compared with the byte length of the prompt as given, before trimming; a question of 700
// characters that take three bytes each in UTF-8 (2,100 bytes) is refused.
constexpr std::size_t kMaxQuestionBytes = 2000;

// The reply only has to parse as JSON after parse_fenced_json; its content is not checked, so any
// JSON value passes.
constexpr std::string_view kConnectionQuestion = R"(Chỉ trả về JSON đúng dạng {"ok":true}.)";
// The diagnosis reply is not inspected: any reply without a call error marks the key as working.
constexpr std::string_view kDiagnosisQuestion = "Chỉ trả lời đúng một từ: OK";

// Tags each trace with the menu it came from; run_provider_test adds jsonMode to this object.
JsonValue trace_metadata() { return {{"menu", "trí tuệ nhân tạo"}}; }

// The provider and its pairs, the start of every test.
struct TestedProvider {
  ProviderId id;
  std::vector<KeyModelPair> pairs;
};

// Fails before any trace is opened when the name is unknown or the provider's credentials do not
// resolve.
Result<TestedProvider> tested_provider(const AiCallContext& context, std::string_view name) {
  auto provider = parse_ai_provider(name);
  if (!provider) return provider.failure();
  auto pairs = resolve_provider_credentials(context.settings, *provider);
  if (!pairs) return pairs.failure();
  return TestedProvider{*provider, std::move(*pairs)};
}

}  // namespace

// Shared by the connection test and the JSON-mode run test, so a fenced reply counts as valid in
// both.
Result<JsonValue> parse_fenced_json(std::string_view reply) {
  return read_json_text<JsonValue>(strip_reply_fence(reply));
}

Result<ProviderConnectionResult> test_provider_connection(const AiCallContext& context,
                                                                std::string_view provider_name) {
  auto provider = tested_provider(context, provider_name);
  if (!provider) return provider.failure();
  const AiHttpClient client = method_http_client(context, kConnectionTestTimeout);
  const ContentParts parts = {text_part(std::string(kConnectionQuestion))};
  const std::string id(provider_id_name(provider->id));
  auto trace = open_ai_trace(context.directories, "ai-provider-connection-test", id, std::nullopt, trace_metadata());
  if (!trace) return trace.failure();

  // The validator turns a non-JSON reply into a failed status for that attempt, so the rotation
  // moves on to the next pair.
  auto answered = run_pair_rotation(context, client, provider->pairs, parts, *trace, [](const std::string& reply) {
    auto parsed = parse_fenced_json(reply);
    if (!parsed) return Status(fail(fill_message("Phản hồi kiểm tra không phải JSON: {}", {parsed.error()})));
    return Status();
  });
  if (!answered) return answered.failure();
  // answered names the pair whose reply passed, so the result reports that pair's model.
  return ProviderConnectionResult{id, answered->pair.model, "Kết nối và phản hồi JSON hợp lệ."};
}

Result<ProviderRunTestResult> run_provider_test(const AiCallContext& context, std::string_view provider_name,
                                                      std::string_view prompt, bool json_mode) {
  auto provider = tested_provider(context, provider_name);
  if (!provider) return provider.failure();
  const std::string_view question = trim_white_space(prompt);
  // Blankness is judged on the trimmed text, but length is judged on the untrimmed prompt in
  // bytes.
  if (question.empty() || prompt.size() > kMaxQuestionBytes) {
    return fail("Câu hỏi thử nghiệm phải có từ 1 đến 2.000 ký tự.");
  }
  const AiHttpClient client = method_http_client(context, kRunTestTimeout);
  // In JSON mode a line asking for a single JSON value is appended to the question, and json_mode
  // is also passed on each request.
  const ContentParts parts = {text_part(json_mode ? fill_message("{}\nChỉ trả về một giá trị JSON hợp lệ.", {question})
                                                  : std::string(question))};
  const std::string id(provider_id_name(provider->id));
  JsonValue metadata = trace_metadata();
  metadata["jsonMode"] = json_mode;
  auto trace = open_ai_trace(context.directories, "ai-provider-run-test", id, std::nullopt, std::move(metadata));
  if (!trace) return trace.failure();

  // The run's total time includes the pauses between pairs; each attempt's elapsed_ms does not.
  const auto run_start = std::chrono::steady_clock::now();
  ProviderRunTestResult result;
  result.provider = id;
  // This loop does not use run_pair_rotation, so that it can time and keep every attempt. It
  // starts at the last remembered success for this exact pair list, which can leave out earlier
  // models of that key.
  for (const KeyModelPair& pair : context.successes.order_pairs_from_last_success(provider->pairs)) {
    // Each attempt starts as an error with an empty reason and 0 ms. Attempt numbers run from 1 in
    // the order tried, and key_number is the key's place in the resolved list.
    ProviderTestAttempt attempt{result.trace.size() + 1, key_number_of(provider->pairs, pair.key_id), pair.key_id,
                                pair.model, "error", "", 0};
    const auto attempt_start = std::chrono::steady_clock::now();
    // The trace gets one attempt context per pair, numbered like the reported attempts.
    const AiTraceContext attempt_trace = trace_attempt_context(*trace, attempt.attempt, attempt.key_number);
    auto reply = call_ai_model(ChatRequest{client, pair, parts, &attempt_trace, json_mode});
    if (!reply) {
      attempt.reason = reply.error();
    } else if (json_mode && !parse_fenced_json(*reply)) {
      attempt.reason = "Phản hồi không phải JSON hợp lệ.";
    } else {
      attempt.status = "success";
      attempt.reason = "Thành công";
    }
    attempt.elapsed_ms = elapsed_ms_since(attempt_start);
    result.trace.push_back(attempt);
    // Only the winning pair is passed to record_pair_success, and only its reply is kept as the
    // result text.
    if (attempt.status == "success") {
      record_pair_success(context, provider->pairs, pair);
      result.success = true;
      result.model = pair.model;
      result.text = std::move(*reply);
      if (json_mode) result.json_valid = true;
      break;
    }
    // The pair's sweep delay is waited after each failed attempt, including the last one; a
    // success breaks out before reaching it.
    if (pair.sweep_delay_ms > 0) context.pause(milliseconds(pair.sweep_delay_ms));
  }
  if (!result.success) {
    // With no pairs the trace is empty and the error says so; otherwise the error repeats the last
    // attempt's reason. A run with no success is still returned as a result, not as a failure.
    result.error = result.trace.empty() ? "Không có cặp khóa–mô hình để thử." : result.trace.back().reason;
  }
  result.attempts = result.trace.size();
  result.elapsed_ms = elapsed_ms_since(run_start);
  return result;
}

Result<KeyDiagnosisReport> diagnose_provider_keys(const AiCallContext& context, std::string_view provider_name,
                                                        std::optional<std::uint64_t> selected_key_number) {
  auto provider = tested_provider(context, provider_name);
  if (!provider) return provider.failure();
  std::vector<std::string> key_ids;
  // Keys are numbered by first appearance in the resolved list; for example, pairs K1/a, K2/a,
  // K1/b make K1 key 1 and K2 key 2.
  for (const auto& pair : provider->pairs) {
    if (std::find(key_ids.begin(), key_ids.end(), pair.key_id) == key_ids.end()) key_ids.push_back(pair.key_id);
  }
  const AiHttpClient client = method_http_client(context, kDiagnosisTimeout);
  const ContentParts parts = {text_part(std::string(kDiagnosisQuestion))};
  const std::string id(provider_id_name(provider->id));
  auto trace = open_ai_trace(context.directories, "ai-provider-key-diagnostic", id, std::nullopt, trace_metadata());
  if (!trace) return trace.failure();

  KeyDiagnosisReport report;
  // key_count counts every key, even when only one key is diagnosed.
  report.key_count = key_ids.size();
  std::uint64_t attempt = 0;
  for (std::uint64_t key_number = 1; key_number <= key_ids.size(); ++key_number) {
    // A selected number that matches no key leaves results empty, without an error.
    if (selected_key_number && *selected_key_number != key_number) continue;
    KeyDiagnosis diagnosis{key_number, key_ids[key_number - 1], std::nullopt, "error", "Không có mô hình để thử."};
    for (const KeyModelPair& pair : provider->pairs) {
      if (pair.key_id != diagnosis.key_id) continue;
      // The attempt counter runs across all keys, so trace attempts are numbered over the whole
      // diagnosis.
      const AiTraceContext attempt_trace = trace_attempt_context(*trace, ++attempt, key_number);
      // There is no rotation, pause or success record here: each model of the key is called
      // directly, in list order.
      auto reply = call_ai_model(ChatRequest{client, pair, parts, &attempt_trace, false});
      if (!reply) {
        diagnosis.reason = reply.error();
        // Each later failure overwrites the reason, so a key that never works reports its last
        // model's error.
        continue;
      }
      diagnosis.model = pair.model;
      diagnosis.status = "working";
      diagnosis.reason = "Khóa gọi thành công.";
      // The first working model settles the key; its remaining models are not called.
      break;
    }
    report.results.push_back(std::move(diagnosis));
  }
  return report;
}

}  // namespace clipmora
