#pragma once

// The body of one request task.

#include <memory>

#include "media/render_job_registry.h"
#include "rpc/deployment_settings.h"
#include "rpc/dispatch.h"
#include "rpc/engine_directories.h"
#include "rpc/output_channel.h"
#include "rpc/request.h"
#include "rpc/request_tasks.h"

namespace clipmora {

// What every request task shares.
struct RequestServices {
  std::shared_ptr<const EngineDirectories> directories;
  std::shared_ptr<RenderJobRegistry> render_jobs;
  std::shared_ptr<const DeploymentSettings> deployment;
  RequestDispatcher dispatch;
};

// Runs the request's method and queues its events and then its one reply
// line, unless the task is cancelled first: a cancelled task queues no reply.
// A method that throws is answered with an internal-fault failure, and the
// fault is written to the application log.
void serve_request(Request request, OutputSender sender, const RequestServices& services, RequestTask& task);

}  // namespace clipmora
