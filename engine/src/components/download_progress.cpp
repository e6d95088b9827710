/*
 * Turns progress reports into JSON events: forward_download_progress wraps an event sink in a
 * callback that encodes each report and passes the object on.
 */
#include "components/download_progress.h"

namespace clipmora {

JsonValue encode_download_progress(DownloadProgress progress) {
  JsonValue value = JsonValue::object();
  value["id"] = std::move(progress.id);
  value["stage"] = std::move(progress.stage);
  value["downloadedBytes"] = progress.downloaded_bytes;
  value["totalBytes"] = progress.total_bytes;
  value["percent"] = progress.percent;
  return value;
}

std::function<void(DownloadProgress)> forward_download_progress(EventSink sink) {
  return [sink = std::move(sink)](DownloadProgress progress) { sink(encode_download_progress(std::move(progress))); };
}

}  // namespace clipmora
