#pragma once

// The progress trace of a project: every progress payload of a request that
// belongs to a project is written once into the project's log nhat-ky.jsonl
// (area "tiến độ") and forwarded unchanged to the request's own sink.

#include <filesystem>
#include <mutex>
#include <string>

#include "vocabulary/event_sink.h"
#include "core/json_value.h"

namespace clipmora {

class ProjectProgressLogger {
 public:
  ProjectProgressLogger(std::filesystem::path project_folder, EventSink inner);

  // For an object payload with a text `message`: unless it repeats the event
  // logged just before (same stage, message apart from its digits, model,
  // keyNumber and reason), appends one entry to the project's log when the
  // folder exists; a failure to write is ignored. Then, in every case,
  // forwards the payload to the inner sink. May be called from any thread.
  void log_correction_progress(JsonValue payload);

 private:
  std::filesystem::path project_folder_;
  EventSink inner_;
  std::mutex mutex_;      // one dedupe check, key update and append at a time
  std::string last_key_;  // of the last event logged; empty at first
};

// A sink whose every payload passes through a new logger for the folder.
EventSink project_progress_sink(std::filesystem::path project_folder, EventSink inner);

}  // namespace clipmora
