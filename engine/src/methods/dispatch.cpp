#include "methods/dispatch.h"

#include <optional>

#include "core/message_format.h"
#include "methods/dispatch_context.h"
#include "methods/method_table.h"
#include "methods/project_progress_logger.h"
#include "storage/project_directory.h"

namespace clipmora {
namespace {

// The `projectId` member of params when it is a text that passes the
// project-id rule; in every other case the request has no project.
std::optional<std::string> project_id_of(const JsonValue& params) {
  if (!params.is_object()) return std::nullopt;
  auto member = params.find("projectId");
  if (member == params.end() || !member->is_string()) return std::nullopt;
  const auto& id = member->get_ref<const std::string&>();
  if (!is_valid_project_id(id)) return std::nullopt;
  return id;
}

}  // namespace

Result<JsonValue> dispatch_request(EngineServices& services, const std::string& method, JsonValue params,
                                         const EventSink& events, std::stop_token stop) {
  DispatchContext context{.method = method,
                          .params = std::move(params),
                          .services = services,
                          .event_sink = events,
                          .project_id = std::nullopt,
                          .project_folder = std::nullopt,
                          .stop = std::move(stop)};

  // The project context comes first, before the name is looked at.
  context.project_id = project_id_of(context.params);
  if (context.project_id) {
    // A folder that cannot be resolved leaves the request with its id only.
    if (auto folder = project_directory(services.directories, *context.project_id)) context.project_folder = *folder;
  }
  if (context.project_folder) context.event_sink = project_progress_sink(*context.project_folder, events);

  const MethodArm arm = find_method_arm(method);
  if (arm == nullptr) return fail(fill_message("Động cơ không có lệnh `{}`.", {method}));
  return arm(context);
}

}  // namespace clipmora
