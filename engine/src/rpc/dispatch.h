#pragma once

// The dispatcher: runs one request's method and completes with its result
// value or one message.

#include <functional>
#include <stop_token>
#include <string>

#include "formats/json_value.h"
#include "media/render_job_registry.h"
#include "rpc/engine_directories.h"
#include "rpc/engine_result.h"
#include "rpc/event_sink.h"

namespace clipmora {

// What a request task calls to run its method. Every wait of the method's
// work ends early once `stop` is requested; its outcome is then dropped.
using RequestDispatcher = std::function<EngineResult<JsonValue>(
    const std::string& method, JsonValue params, const EngineDirectories& directories,
    RenderJobRegistry& render_jobs, const EventSink& events, std::stop_token stop)>;

// The engine serves no method yet: every name is answered with the message
// for a method it does not have.
EngineResult<JsonValue> dispatch_request(const std::string& method, JsonValue params,
                                         const EngineDirectories& directories, RenderJobRegistry& render_jobs,
                                         const EventSink& events, std::stop_token stop);

}  // namespace clipmora
