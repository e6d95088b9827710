#pragma once

// One progress report of a component installation.

#include <cstdint>
#include <functional>
#include <string>

#include "vocabulary/event_sink.h"
#include "core/json_value.h"

namespace clipmora {

struct DownloadProgress {
  std::string id;     // the component's id
  std::string stage;  // "downloading", "verifying", "extracting" or "done"
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::uint8_t percent = 0;  // whole percent of total_bytes
};

// The object {downloadedBytes, id, percent, stage, totalBytes}.
JsonValue encode_download_progress(DownloadProgress progress);

// The progress callback handed to component installation: each report
// reaches `sink` as its JSON form.
std::function<void(DownloadProgress)> forward_download_progress(EventSink sink);

}  // namespace clipmora
