#pragma once

// The dispatcher: runs one request's method and completes with its result
// value or one message.

#include <functional>
#include <stop_token>
#include <string>

#include "formats/json_value.h"
#include "media/render_job_registry.h"
#include "rpc/deployment_settings.h"
#include "rpc/engine_directories.h"
#include "rpc/engine_result.h"
#include "rpc/event_sink.h"

namespace clipmora {

// What a request task calls to run its method. Every wait of the method's
// work ends early once `stop` is requested; its outcome is then dropped.
using RequestDispatcher = std::function<EngineResult<JsonValue>(
    const std::string& method, JsonValue params, const EngineDirectories& directories, RenderJobRegistry& render_jobs,
    const DeploymentSettings& deployment, const EventSink& events, std::stop_token stop)>;

// In this order: settles the request's project (a `projectId` member of
// params that passes the project-id rule, and its folder in the storage
// root, which resolving the root may create the data folders for); with a
// project folder, mirrors the request's progress into the project's log;
// matches the method name exactly against the 54 names ("Động cơ không có
// lệnh `{}`." otherwise); then runs the method's arm, which reads its
// parameters, works and builds the result.
EngineResult<JsonValue> dispatch_request(const std::string& method, JsonValue params,
                                         const EngineDirectories& directories, RenderJobRegistry& render_jobs,
                                         const DeploymentSettings& deployment, const EventSink& events,
                                         std::stop_token stop);

}  // namespace clipmora
