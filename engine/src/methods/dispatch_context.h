#pragma once

// What the dispatcher holds for one request while its method's arm runs.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "vocabulary/event_sink.h"
#include "core/json_value.h"
#include "methods/engine_services.h"

namespace clipmora {

struct DispatchContext {
  std::string method;  // as received
  JsonValue params;    // null when the request had none; taken by the parameter reader
  EngineServices& services;
  // The request's own sink, or the project progress logger around it.
  EventSink event_sink;
  // The params' `projectId` when it passes the project-id rule.
  std::optional<std::string> project_id;
  // That project's folder in the storage root, when it could be resolved;
  // never set without `project_id`. Neither created nor tested.
  std::optional<std::filesystem::path> project_folder;
  // Requested when the engine's input ends: every wait of the work ends early
  // and its outcome is dropped.
  std::stop_token stop;
};

}  // namespace clipmora
