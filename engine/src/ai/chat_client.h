#pragma once

// The chat client: one exchange with one provider, with the key and model of
// one pair. It builds the family's request from the content parts, traces
// it, sends it, reads and checks the reply and returns the reply text, or
// one message. Neither the key in use nor any stored key appears in a
// message, a trace or the reply text: where a provider echoes one, in the
// clear or escaped, it is replaced by "[đã ẩn khóa]". Redirects are not
// followed (they would carry the key's header to another host) and a reply
// body is read only up to its 2 MiB limit.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "ai/ai_trace.h"
#include "ai/content_parts.h"
#include "ai/key_model_pairs.h"
#include "core/result.h"
#include "storage/deployment_settings.h"

namespace clipmora {

// The limits of a reply body.
inline constexpr std::size_t kMaxReplyBodyBytes = 2 * 1024 * 1024;

// The HTTP settings of one method call, shared by all its exchanges.
struct AiHttpClient {
  const AiProviderOrigins* origins = nullptr;  // the providers' API origins
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds total_timeout{120'000};  // one whole exchange, reply body included
  // Ends an exchange at once. The exchange is abandoned: it fails, and its
  // trace keeps the state "sending".
  std::stop_token stop;
};

// The client of a method call: connect time-out 15 s, the given total.
AiHttpClient build_ai_http_client(const AiProviderOrigins& origins, std::chrono::milliseconds total_timeout,
                                  std::stop_token stop);

// The failure of one exchange, with the reply's status when one arrived.
struct ChatError {
  std::string message;
  std::optional<std::uint16_t> status_code;
};

class ChatResult {
 public:
  ChatResult(std::string text) : text_(std::move(text)) {}
  ChatResult(ChatError error) : error_(std::move(error)) {}
  bool ok() const { return !error_; }
  const std::string& text() const { return text_; }
  const ChatError& error() const { return *error_; }

 private:
  std::string text_;
  std::optional<ChatError> error_;
};

// One model call's inputs. `trace` is the attempt's context (none: untraced).
struct ChatRequest {
  const AiHttpClient& client;
  const KeyModelPair& pair;
  const ContentParts& parts;
  const AiTraceContext* trace = nullptr;
  bool json_mode = false;
};

// One exchange; the reply text unchanged (not trimmed, a code fence kept).
// With `inline_text_files` an OpenAI-compatible request carries text files
// as text.
ChatResult send_chat_request(const ChatRequest& request, bool inline_text_files);

// The exchange callers use: when an OpenAI-compatible provider answers 400,
// 415 or 422 to a request with text files, the same request once more with
// the files as text (a trace file of its own, same attempt).
Result<std::string> call_ai_model(const ChatRequest& request);

// The reply text without the white space and the Markdown code fence
// around it: "```json" (lower case) or "```" before, "```" after.
std::string_view strip_reply_fence(std::string_view reply);

// call_ai_model asking for a JSON reply.
Result<std::string> run_model_call(const AiHttpClient& client, const KeyModelPair& pair,
                                         const ContentParts& parts, const AiTraceContext* trace);

}  // namespace clipmora
