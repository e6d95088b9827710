/*
 * Each entry goes first to the application log, then to the project log when a folder is given;
 * both write results are cast to void.
 */
#include "methods/activity_log.h"

#include "storage/app_log.h"

namespace clipmora {

void record_activity(const EngineDirectories& directories, const std::optional<std::filesystem::path>& project_folder,
                     std::string_view level, std::string_view area, std::string_view message) {
  (void)append_app_log(directories, level, area, message);
  if (project_folder) (void)append_project_log(*project_folder, level, area, message);
}

}  // namespace clipmora
