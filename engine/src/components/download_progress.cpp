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

}  // namespace clipmora
