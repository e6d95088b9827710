#pragma once

// Running a model call over a provider's key and model pairs: the pairs are
// tried from the one that last succeeded, a failed pair is followed by its
// pause, and the first accepted reply ends the run, is remembered for the
// next run and counted as one use of its key.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "ai/ai_settings_store.h"
#include "ai/ai_trace.h"
#include "ai/chat_client.h"
#include "ai/content_parts.h"
#include "ai/key_model_pairs.h"
#include "ai/successful_pair_cache.h"
#include "vocabulary/engine_directories.h"
#include "core/result.h"

namespace clipmora {

// The pause after a failed pair.
using SweepPause = std::function<void(std::chrono::milliseconds)>;

// Waits the whole pause, or until `stop` is requested.
SweepPause pause_unless_stopped(std::stop_token stop);

// What a method that calls providers works with.
struct AiCallContext {
  const EngineDirectories& directories;
  AiSettingsStore& settings;
  SuccessfulPairCache& successes;
  std::stop_token stop;  // the end of the request
  SweepPause pause;
};

// The client of one method call with that total time-out.
AiHttpClient method_http_client(const AiCallContext& context, std::chrono::milliseconds total_timeout);

// Refuses a reply with a message, or accepts it.
using ReplyCheck = std::function<Status(const std::string& reply)>;

struct RotationSuccess {
  std::string reply;
  KeyModelPair pair;
};

// One attempt of a rotation: the pair, its number from 1 and its key's number.
struct RotationAttempt {
  const KeyModelPair& pair;
  std::uint64_t number = 0;
  std::uint64_t key_number = 0;
};

// What a caller watches of a rotation. Each attempt passes `before_call`,
// the call, `after_call` and then `failed` or `succeeded`; a failure of
// either of the first two ends the whole rotation with that message.
class RotationObserver {
 public:
  virtual ~RotationObserver() = default;
  virtual Status before_call(const RotationAttempt&) { return {}; }
  virtual Status after_call(const RotationAttempt&) { return {}; }
  virtual void failed(const RotationAttempt&, const std::string& /*reason*/) {}
  virtual void succeeded(const RotationAttempt&) {}
};

// Calls the pairs (as resolved) in rotation order with run_model_call, each
// under its attempt's trace; a call error or a refused reply is the failure
// "{provider} / {model}: {message}" and is followed by the pair's pause (the
// last one too). Fails with "Đã thử {} cặp khóa–mô hình nhưng chưa có cặp
// thành công: {}" and the failures joined by " | " when no pair succeeds.
Result<RotationSuccess> run_pair_rotation(const AiCallContext& context, const AiHttpClient& client,
                                                const std::vector<KeyModelPair>& pairs, const ContentParts& parts,
                                                const AiTraceContext& trace, const ReplyCheck& accept,
                                                RotationObserver* observer = nullptr);

// Remembers the pair as the provider's last success and counts one use of
// its key; a failure of the count is ignored.
void record_pair_success(const AiCallContext& context, const std::vector<KeyModelPair>& pairs,
                         const KeyModelPair& pair);

}  // namespace clipmora
