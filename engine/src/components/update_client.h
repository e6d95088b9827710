#pragma once

// The engine's client of the update server: the signed component index and
// the addresses of component parts, with the deployment's server, public
// key, download hosts and trusted certificates. Nothing is cached: every
// call asks the server again. Safe to share between threads.

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/component_manifest.h"
#include "http/http_client.h"
#include "storage/deployment_settings.h"

namespace clipmora {

// The user agent of every request of the engine to the update server and
// the download hosts: "ClipmoraEngine/" and the engine's version.
std::string engine_user_agent();

class UpdateClient {
 public:
  explicit UpdateClient(const DeploymentSettings& settings) : settings_(settings) {}

  // A GET of `url` with the engine's user agent, trusting the deployment's
  // certificates, sent only where the URL leads as the HTTP client reads
  // it over https, or plain http on this machine's loopback (for tests);
  // the caller adds the rest.
  HttpRequest request_to(std::string url) const;

  // The body of <base URL>/<name> (settings().address_of), asked for with
  // "Cache-Control: no-cache" and at most 10 seconds for the whole request.
  // Fails with "Không kết nối được máy chủ: {}" (no response), "Không tải
  // được {address}: Máy chủ trả mã {}." (a status outside 200 to 299) or
  // "Không đọc được dữ liệu tải về: {}" (the body broke off).
  Result<std::string> fetch_update_file(std::string_view name, std::stop_token stop) const;

  // manifest.json, then manifest.json.sig; the signature checked
  // (verify_manifest_signature) before the manifest's `components` is read
  // ("Bản kê không hợp lệ: {}" with the reader's message); each list keeps
  // only the entries that pass validate_component_entry, in their order.
  Result<ComponentIndex> fetch_component_index(std::stop_token stop) const;

  // Where a part is downloaded from: its `url`, else <base URL>/<file>
  // (settings().address_of).
  std::string part_address(const Part& part) const;

  // True when a part's download may go there, the first place of a part
  // of `url` and every place a redirect leads to: over https (plain http
  // only to this machine's loopback, for tests) to a host that is exactly
  // one of the allowed download hosts, as a part's `url` must.
  bool may_download_from(const UrlPlace& place) const;

  const DeploymentSettings& settings() const { return settings_; }

 private:
  const DeploymentSettings& settings_;
};

}  // namespace clipmora
