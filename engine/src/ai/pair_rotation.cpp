/*
 * Tries a request's key and model pairs one by one until a reply is accepted. run_pair_rotation
 * orders the pairs through the shared SuccessfulPairCache and reports each attempt to an optional
 * RotationObserver. It checks each reply with the caller's ReplyCheck and records the winner
 * through record_pair_success. The pause between failed pairs comes from the context.
 */
#include "ai/pair_rotation.h"

#include <condition_variable>
#include <mutex>

#include "core/message_format.h"

namespace clipmora {

SweepPause pause_unless_stopped(std::stop_token stop) {
  return [stop](std::chrono::milliseconds pause) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate is always false, so the wait ends only when the pause elapses or stop is
    // requested. The mutex is local because nothing else waits on it.
    woken.wait_for(lock, stop, pause, [] { return false; });
  };
}

AiHttpClient method_http_client(const AiCallContext& context, std::chrono::milliseconds total_timeout) {
  return build_ai_http_client(context.settings.origins(), total_timeout, context.stop);
}

void record_pair_success(const AiCallContext& context, const std::vector<KeyModelPair>& pairs,
                         const KeyModelPair& pair) {
  context.successes.remember_successful_pair(pairs, pair);
  (void)increment_key_usage(context.settings, pair.provider, pair.key_id);
}

Result<RotationSuccess> run_pair_rotation(const AiCallContext& context, const AiHttpClient& client,
                                                const std::vector<KeyModelPair>& pairs, const ContentParts& parts,
                                                const AiTraceContext& trace, const ReplyCheck& accept,
                                                RotationObserver* observer) {
  RotationObserver unobserved;
  // A do-nothing observer stands in when none is given, so the loop can call the hooks without
  // null checks.
  RotationObserver& watch = observer ? *observer : unobserved;
  std::vector<std::string> failures;
  std::uint64_t number = 0;
  for (const KeyModelPair& pair : context.successes.order_pairs_from_last_success(pairs)) {
    // The key number is looked up in the caller's pair list, not the reordered one, so a pair
    // keeps the same key number whichever pair succeeded last.
    const RotationAttempt attempt{pair, ++number, key_number_of(pairs, pair.key_id)};
    if (auto go_on = watch.before_call(attempt); !go_on) return go_on.failure();
    const AiTraceContext attempt_trace = trace_attempt_context(trace, attempt.number, attempt.key_number);
    auto reply = run_model_call(client, pair, parts, &attempt_trace);
    if (auto go_on = watch.after_call(attempt); !go_on) return go_on.failure();
    // A transport error and a refused reply both become the same failed Status, so both get the
    // failure message and the pause.
    Status accepted = reply ? accept(*reply) : Status(reply.failure());
    if (accepted) {
      watch.succeeded(attempt);
      record_pair_success(context, pairs, pair);
      return RotationSuccess{std::move(*reply), pair};
    }
    watch.failed(attempt, accepted.error());
    failures.push_back(fill_message("{} / {}: {}", {provider_id_name(pair.provider), pair.model, accepted.error()}));
    if (pair.sweep_delay_ms > 0) context.pause(std::chrono::milliseconds(pair.sweep_delay_ms));
  }
  std::string joined;
  for (const auto& failure : failures) {
    if (!joined.empty()) joined += " | ";
    joined += failure;
  }
  return fail(fill_message("Đã thử {} cặp khóa–mô hình nhưng chưa có cặp thành công: {}",
                           {std::to_string(failures.size()), joined}));
}

}  // namespace clipmora
