/*
 * Builds requests to the update server and the refusal texts the updater shows.
 * build_update_client checks the base address once. request_for turns a path into a GET that
 * carries the shell's user agent, the optional CA file, the client's total timeout and an
 * HTTPS-only redirect rule. get_update_resource fetches a small text such as the manifest and maps
 * each failure to a message.
 */
#include "updater/update_client.h"

#include "core/message_format.h"
#include "http/http_status.h"
#include "http/url_text.h"
#include "platform/standard_streams.h"
#include "slots/versions.h"

namespace clipmora {

// With the current kShellVersion this is "Clipmora/0.2.0".
std::string shell_user_agent() { return "Clipmora/" + std::string(kShellVersion); }

HttpRequest UpdateClient::request_for(std::string_view path) const {
  HttpRequest request;
  request.url = percent_encoded_url(server.address_of(path));
  request.headers.push_back({"User-Agent", shell_user_agent()});
  if (server.update_ca_file) request.ca_file = *server.update_ca_file;
  request.total_timeout = timeout;
  // Any redirect to a non-HTTPS target is refused, even when build_update_client allowed a
  // loopback base address over plain HTTP.
  request.redirect_rule = [](const UrlPlace& target) { return target.scheme == "https"; };
  return request;
}

UpdateServerSettings read_update_server_settings(const std::filesystem::path& settings_folder) {
  auto settings = read_deployment_settings_file<UpdateServerSettings>(settings_folder);
  if (settings) return std::move(settings).value();
  // An unreadable or broken settings file is only reported, and default settings take its place,
  // so the start never fails here.
  write_standard_error(settings.error() + "\n");
  return UpdateServerSettings{};
}

Result<UpdateClient> build_update_client(const UpdateServerSettings& server, std::uint64_t timeout_seconds) {
  if (!is_https_or_loopback_url(server.update_base_url)) {
    return fail(fill_message("Không tạo được kết nối cập nhật: {}",
                             {"máy chủ cập nhật phải dùng HTTPS: " + server.update_base_url}));
  }
  return UpdateClient{server, std::chrono::seconds(timeout_seconds)};
}

Result<std::string> get_update_resource(const UpdateClient& client, std::string_view path, std::stop_token stop) {
  HttpRequest request = client.request_for(path);
  // no-cache asks caches along the way to revalidate, so a changed manifest is seen at once; the
  // body is also capped at kLargestManifestBytes.
  request.headers.push_back({"Cache-Control", "no-cache"});
  request.max_body_bytes = kLargestManifestBytes;
  HttpResult result = send_http_request(request, std::move(stop));
  if (!result) {
    const HttpError& error = result.error();
    if (!error.head_received) return fail(fill_message("Không kết nối được máy chủ cập nhật: {}", {error.cause}));
    // With a head received, a failing status is named first; under a success status, the failure
    // lies in reading the body.
    if (error.status < 200 || error.status > 299) return fail(update_status_refusal(request.url, error.status));
    return fail(fill_message("Không đọc được dữ liệu cập nhật: {}", {error.cause}));
  }
  const long status = result.response().status;
  // Checked again because a request that ended without error can still carry a non-success status,
  // such as 404.
  if (status < 200 || status > 299) return fail(update_status_refusal(request.url, status));
  return std::move(result.response().body);
}

std::string update_status_refusal(std::string_view address, long status) {
  return fill_message("Không tải được {}: Máy chủ cập nhật trả mã {}.", {address, status_code_text(status)});
}

std::string status_code_text(long status) {
  const auto phrase = standard_reason_phrase(status);
  // A code without a standard phrase gives its number followed by "<unknown status code>".
  return std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>"));
}

}  // namespace clipmora
