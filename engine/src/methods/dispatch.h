#pragma once

// The dispatcher: runs one request's method and completes with its result
// value or one message.

#include <stop_token>
#include <string>

#include "core/result.h"
#include "vocabulary/event_sink.h"
#include "core/json_value.h"
#include "methods/engine_services.h"

namespace clipmora {

// In this order: settles the request's project (a `projectId` member of
// params that passes the project-id rule, and its folder in the storage
// root, which resolving the root may create the data folders for); with a
// project folder, mirrors the request's progress into the project's log;
// matches the method name exactly against the 54 names ("Động cơ không có
// lệnh `{}`." otherwise); then runs the method's arm, which reads its
// parameters, works and builds the result. Every wait of the work ends early
// once `stop` is requested; its outcome is then dropped.
Result<JsonValue> dispatch_request(EngineServices& services, const std::string& method, JsonValue params,
                                         const EventSink& events, std::stop_token stop);

}  // namespace clipmora
