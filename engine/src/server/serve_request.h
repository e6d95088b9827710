#pragma once

// The body of one request task.

#include <functional>
#include <stop_token>
#include <string>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "vocabulary/event_sink.h"
#include "core/json_value.h"
#include "server/output_channel.h"
#include "server/request.h"
#include "server/request_tasks.h"

namespace clipmora {

// Runs one request's method: its progress goes to `events`; every wait of
// the work ends early once `stop` is requested, and its outcome is dropped.
using RequestDispatcher = std::function<Result<JsonValue>(const std::string& method, JsonValue params,
                                                                const EventSink& events, std::stop_token stop)>;

// What every request task shares.
struct RequestServices {
  // Where an internal fault is logged.
  const EngineDirectories& directories;
  RequestDispatcher dispatch;
};

// Runs the request's method and queues its events and then its one reply
// line, unless the task is cancelled first: a cancelled task queues no reply.
// A method that throws is answered with an internal-fault failure, and the
// fault is written to the application log.
void serve_request(Request request, OutputSender sender, const RequestServices& services, RequestTask& task);

}  // namespace clipmora
