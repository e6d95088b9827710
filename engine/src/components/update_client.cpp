/*
 * Builds every request to the update server from one place and reads its files. request_to sets
 * the user agent, the optional certificate file and the URL rule. fetch_update_file adds no-cache,
 * a time limit and a size cap, then turns HTTP failures into messages. fetch_component_index
 * fetches the manifest and then its signature, verifies the signature before any parsing, and
 * filters the lists. The only state is the settings reference, which is read and never changed.
 */
#include "components/update_client.h"

#include <algorithm>

#include "components/component_entry_check.h"
#include "components/manifest_signature.h"
#include "core/message_format.h"
#include "http/url_text.h"
#include "vocabulary/engine_version.h"

namespace clipmora {
namespace {

// Each fetch gets its own 10 seconds, so the manifest and signature together may take up to about
// 20.
constexpr std::chrono::seconds kUpdateFileTimeout{10};

// Entries that validate_component_entry refuses are dropped silently, with their messages
// discarded; erase_if keeps the rest in their order.
void keep_usable_entries(std::vector<Component>& components, const std::vector<std::string>& allowed_hosts) {
  std::erase_if(components, [&](const Component& component) {
    return !validate_component_entry(component, allowed_hosts);
  });
}

}  // namespace

std::string engine_user_agent() { return "ClipmoraEngine/" + std::string(kEngineVersion); }

HttpRequest UpdateClient::request_to(std::string url) const {
  HttpRequest request;
  request.url = std::move(url);
  request.headers.push_back({"User-Agent", engine_user_agent()});
  // The certificate file is set only when the deployment names one; otherwise the request's own
  // default stays.
  if (settings_.update_ca_file) request.ca_file = *settings_.update_ca_file;
  request.url_rule = is_https_or_loopback;
  return request;
}

Result<std::string> UpdateClient::fetch_update_file(std::string_view name, std::stop_token stop) const {
  HttpRequest request = request_to(settings_.address_of(name));
  request.headers.push_back({"Cache-Control", "no-cache"});
  request.total_timeout = kUpdateFileTimeout;
  // The manifest's size cap also bounds the signature file.
  request.max_body_bytes = kLargestManifestBytes;
  HttpResult result = send_http_request(request, std::move(stop));
  if (!result) {
    const HttpError& error = result.error();
    // These two kinds mean a response started but its body was not read in full; every other kind
    // gets the connection message.
    if (error.kind == HttpErrorKind::transfer || error.kind == HttpErrorKind::body_too_large) {
      return fail(fill_message("Không đọc được dữ liệu tải về: {}", {error.cause}));
    }
    return fail(fill_message("Không kết nối được máy chủ: {}", {error.cause}));
  }
  const long status = result.response().status;
  // For example, 304 or 404 fails with the code in the message, while 204 passes with an empty
  // body.
  if (status < 200 || status > 299) {
    return fail(fill_message("Không tải được {}: Máy chủ trả mã {}.", {request.url, std::to_string(status)}));
  }
  return std::move(result.response().body);
}

Result<ComponentIndex> UpdateClient::fetch_component_index(std::stop_token stop) const {
  auto manifest = fetch_update_file("manifest.json", stop);
  if (!manifest) return manifest.failure();
  auto signature = fetch_update_file("manifest.json.sig", stop);
  if (!signature) return signature.failure();
  // The check runs on the raw bytes before any JSON reading, so text that fails verification never
  // reaches the reader.
  if (auto verified = verify_manifest_signature(settings_.update_public_key, *signature, *manifest); !verified) {
    return verified.failure();
  }
  auto read = read_json_text<SignedManifest>(*manifest);
  if (!read) return fail(fill_message("Bản kê không hợp lệ: {}", {read.error()}));
  ComponentIndex index = std::move(read->components);
  for (auto* list : {&index.tools, &index.models, &index.speech_models}) {
    keep_usable_entries(*list, settings_.allowed_download_hosts);
  }
  return index;
}

std::string UpdateClient::part_address(const Part& part) const {
  // A part's own url is taken as is; whether its host is allowed is may_download_from's check.
  return part.url ? *part.url : settings_.address_of(part.file);
}

bool UpdateClient::may_download_from(const UrlPlace& place) const {
  // Both the scheme rule and the host list must pass, and the host is matched by whole-string
  // equality, so a subdomain of an allowed host is refused.
  return is_https_or_loopback(place) &&
         std::ranges::find(settings_.allowed_download_hosts, place.host) != settings_.allowed_download_hosts.end();
}

}  // namespace clipmora
