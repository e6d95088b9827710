#pragma once

// What the engine's methods share for the life of the process: made once at
// start-up and handed to every request by reference.

#include <memory>

#include "ai/ai_settings_store.h"
#include "ai/correction_tasks.h"
#include "ai/key_protection.h"
#include "ai/successful_pair_cache.h"
#include "components/component_installation.h"
#include "components/tool_installation.h"
#include "components/update_client.h"
#include "vocabulary/engine_directories.h"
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
        tools(runner ? std::move(runner) : std::make_unique<InstalledToolRunner>(tool_dirs)),
        ai_settings(directories.data_dir, user_key_protection(deployment.key_protection_folder), ai_environment_key(),
                    deployment.ai_provider_origins) {}

  // Read-only after start-up.
  const EngineDirectories directories;
  const DeploymentSettings deployment;
  // Guarded by their own locks.
  RenderJobRegistry render_jobs;
  InstalledToolDirs tool_dirs;
  // Starts every external tool.
  const std::unique_ptr<const ToolRunner> tools;
  // The AI settings and prompt files with their lock and the key protection.
  AiSettingsStore ai_settings;
  // The pair that last succeeded for each AI provider.
  SuccessfulPairCache successful_pairs;
  // The update server: the signed component index and component parts.
  const UpdateClient update_client{deployment};
  // Installs components, one installation at a time per component.
  ComponentInstaller component_installer{update_client};
  // Installs FFmpeg and records it in tools/installed.json.
  ToolInstaller tool_installer{directories, component_installer, tool_dirs, *tools};
  // The transcript corrections that run, by task id.
  CorrectionTaskRegistry correction_tasks;
};

}  // namespace clipmora
