#include "ai/chat_client.h"

#include "ai/chat_wire.h"
#include "ai/providers.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_wire_writer.h"
#include "http/http_client.h"
#include "storage/secret_redaction.h"

namespace clipmora {
namespace {

bool refuses_audio(ProviderId provider) { return provider != ProviderId::gemini && provider != ProviderId::openai; }

bool has_audio_part(const ContentParts& parts) {
  for (const auto& part : parts) {
    if (!part.is_object()) continue;
    const auto type = part.find("type");
    if (type != part.end() && type->is_string() && type->get_ref<const std::string&>() == "input_audio") return true;
  }
  return false;
}

// What came back over HTTP, before the family reads it.
struct Reply {
  std::optional<std::uint16_t> status;  // none: no reply status arrived
  std::string body;
  bool complete = false;   // the whole body was read
  bool abandoned = false;  // the client's stop token ended the exchange
  std::string failure;     // the message when not complete
};

Reply exchange(const AiHttpClient& client, const std::string& url, const KeyModelPair& pair,
               const std::string& body) {
  Reply reply;
  bool too_large = false;
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = chat_headers(pair);
  request.body = body;
  request.connect_timeout = client.connect_timeout;
  request.total_timeout = client.total_timeout;
  request.on_body = [&](long status, std::string_view chunk) {
    reply.status = static_cast<std::uint16_t>(status);
    if (reply.body.size() + chunk.size() > kMaxReplyBodyBytes) {
      too_large = true;
      return false;
    }
    reply.body.append(chunk);
    return true;
  };
  auto result = send_http_request(request, client.stop);
  if (result) {
    reply.status = static_cast<std::uint16_t>(result.response().status);
    reply.complete = true;
    return reply;
  }
  reply.abandoned = result.error().kind == HttpErrorKind::cancelled;
  // A reply cut off before its first body byte (inside its headers, say) has
  // its status too: the failure is one of reading it.
  if (result.error().status != 0) reply.status = static_cast<std::uint16_t>(result.error().status);
  if (too_large) {
    reply.failure = "Phản hồi trí tuệ nhân tạo vượt giới hạn 2 MiB.";
  } else if (reply.status) {
    reply.failure = fill_message("Không đọc được phản hồi trí tuệ nhân tạo: {}", {result.error().cause});
  } else {
    reply.failure = fill_message("Không gọi được mô hình trí tuệ nhân tạo: {}", {result.error().cause});
  }
  return reply;
}

}  // namespace

AiHttpClient build_ai_http_client(const AiProviderOrigins& origins, std::chrono::milliseconds total_timeout,
                                  std::stop_token stop) {
  return AiHttpClient{&origins, std::chrono::milliseconds(15'000), total_timeout, std::move(stop)};
}

ChatResult send_chat_request(const ChatRequest& request, bool inline_text_files) {
  const KeyModelPair& pair = request.pair;
  const std::string& key = pair.api_key;
  if (refuses_audio(pair.provider) && has_audio_part(request.parts)) {
    return ChatError{fill_message("{} không hỗ trợ âm thanh đầu vào trong đường gọi hiện tại.",
                                  {provider_id_name(pair.provider)}),
                     std::nullopt};
  }
  auto url = chat_endpoint(request.client.origins->of(pair.provider), pair.provider, pair.model);
  if (!url) return ChatError{hide_keys(url.error(), key), std::nullopt};
  const JsonValue body = chat_request_body(pair, request.parts, request.json_mode, inline_text_files);
  const std::string body_text = write_wire_json(body);

  std::optional<PendingAiTrace> trace;
  if (request.trace) {
    auto opened = trace_request(*request.trace, pair.provider, pair.model, *url, body, body_text.size());
    if (!opened) return ChatError{hide_keys(opened.error(), key), std::nullopt};
    trace = std::move(*opened);
  }

  Reply reply = exchange(request.client, *url, pair, body_text);
  // The result and, when traced, its completion record; a record that cannot
  // be written fails the exchange whatever the result was.
  auto finish = [&](ChatResult result) -> ChatResult {
    if (!trace) return result;
    std::optional<TracedReply> traced_body;
    if (reply.complete) traced_body = traced_reply(reply.body, key);
    Status written = result.ok() ? trace_response_record(*trace, *reply.status, *traced_body, result.text())
                                 : trace_failure_record(*trace, result.error().status_code, traced_body,
                                                        result.error().message);
    if (!written) return ChatError{hide_keys(written.error(), key), std::nullopt};
    return result;
  };

  // An abandoned exchange leaves its trace as it was sent: nobody waits for
  // its outcome any more.
  if (reply.abandoned) return ChatError{hide_keys(reply.failure, key), std::nullopt};
  if (!reply.complete) return finish(ChatError{hide_keys(reply.failure, key), reply.status});
  if (*reply.status < 200 || *reply.status > 299) {
    // Hidden before the cut, so that no part of the key survives it.
    return finish(ChatError{http_error_message(*reply.status, hide_keys(reply.body, key)), reply.status});
  }
  // The reading decodes the body's escapes, so the keys are hidden in what
  // it gives, whatever form they had in the body.
  auto text = extract_reply_text(pair.provider, reply.body);
  if (!text) return finish(ChatError{hide_keys(text.error(), key), reply.status});
  return finish(ChatResult(hide_keys(*text, key)));
}

Result<std::string> call_ai_model(const ChatRequest& request) {
  auto first = send_chat_request(request, false);
  if (first.ok()) return first.text();
  const auto status = first.error().status_code;
  const bool rejected_files = status && (*status == 400 || *status == 415 || *status == 422);
  if (provider_facts(request.pair.provider).family != WireFamily::openai_compatible || !rejected_files ||
      !has_text_file_part(request.parts)) {
    return fail(first.error().message);
  }
  auto resent = send_chat_request(request, true);
  if (resent.ok()) return resent.text();
  return fail(fill_message("{} (gửi dạng tệp đính kèm bị từ chối: {})",
                           {resent.error().message, first.error().message}));
}

std::string_view strip_reply_fence(std::string_view reply) {
  std::string_view text = trim_white_space(reply);
  if (text.starts_with("```json")) {
    text.remove_prefix(7);
  } else if (text.starts_with("```")) {
    text.remove_prefix(3);
  }
  if (text.ends_with("```")) text.remove_suffix(3);
  return trim_white_space(text);
}

Result<std::string> run_model_call(const AiHttpClient& client, const KeyModelPair& pair,
                                         const ContentParts& parts, const AiTraceContext* trace) {
  return call_ai_model(ChatRequest{client, pair, parts, trace, true});
}

}  // namespace clipmora
