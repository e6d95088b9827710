#pragma once

// What the engine's methods share for the life of the process: made once at
// start-up and handed to every request by reference.

#include <memory>

#include "core/engine_directories.h"
#include "render/render_job_registry.h"
#include "storage/deployment_settings.h"
#include "tools/installed_tool_dirs.h"
#include "tools/tool_runner.h"

namespace clipmora {

struct EngineServices {
  // Without a runner, external tools run through the engine's own runner,
  // which finds them in `tool_dirs` first.
  EngineServices(EngineDirectories engine_directories, DeploymentSettings deployment_settings,
                 std::unique_ptr<const ToolRunner> runner = nullptr)
      : directories(std::move(engine_directories)),
        deployment(std::move(deployment_settings)),
        tools(runner ? std::move(runner) : std::make_unique<InstalledToolRunner>(tool_dirs)) {}

  // Read-only after start-up.
  const EngineDirectories directories;
  const DeploymentSettings deployment;
  // Guarded by their own locks.
  RenderJobRegistry render_jobs;
  InstalledToolDirs tool_dirs;
  // Starts every external tool.
  const std::unique_ptr<const ToolRunner> tools;
};

}  // namespace clipmora
