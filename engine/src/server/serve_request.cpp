/*
 * Runs one request through the dispatcher, turns its outcome or any thrown fault into a reply
 * line, and sends that line only if the task claims its reply before it is cancelled.
 */
#include "server/serve_request.h"

#include <exception>

#include "vocabulary/event_sink.h"
#include "core/message_format.h"
#include "server/protocol_lines.h"
#include "storage/app_log.h"

namespace clipmora {
namespace {

Result<JsonValue> internal_fault(const EngineDirectories& directories, std::string_view cause) {
  // A failure of the log write is ignored, so the reply still carries the fault.
  std::string message = fill_message("Lỗi nội bộ của động cơ: {}", {cause});
  (void)append_app_log(directories, "error", "ứng dụng", message);
  return fail(std::move(message));
}

}  // namespace

void serve_request(Request request, OutputSender sender, const RequestServices& services, RequestTask& task) {
  std::string reply;
  try {
    EventSink events = request_event_sink(sender, request.id);
    Result<JsonValue> outcome = [&]() -> Result<JsonValue> {
      try {
        return services.dispatch(request.method, std::move(request.params), events, task.stop_token());
      } catch (const std::exception& fault) {
        return internal_fault(services.directories, fault.what());
      } catch (...) {
        return internal_fault(services.directories, "lỗi không rõ");
      }
    }();
    reply = reply_line(request.id, std::move(outcome));
  } catch (const std::exception& fault) {
    // Reached when building the sink or encoding the reply throws, since the inner handlers cover
    // only the dispatch call.
    reply = reply_line(request.id, internal_fault(services.directories, fault.what()));
  }
  // A cancelled task drops its reply, though events it already sent stay queued.
  if (task.claim_reply()) sender.send(std::move(reply));
}

}  // namespace clipmora
