#pragma once

// The shell's client of the update server: where the server is (the
// deployment settings in deployment.json of the application data folder,
// shared with the engine, read once when the shell starts), the shell's user
// agent, a time-out for each request as a whole, and the GET of one resource
// below the server's base URL. Every fetch builds its client anew from the
// settings read at the start.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.h"
#include "deployment/update_server_settings.h"
#include "http/http_client.h"

namespace clipmora {

// "Clipmora/" and the shell's version.
std::string shell_user_agent();

struct UpdateClient {
  UpdateServerSettings server;
  std::chrono::seconds timeout{0};

  // A GET of <base URL>/<path> (joined by address_of; what a URL parser
  // would percent-encode is, see percent_encoded_url) with the shell's user agent
  // and the deployment's trusted certificates,
  // bounded by the time-out from connecting until the body has been read.
  // Redirects are followed (at most 10, and only to https).
  HttpRequest request_for(std::string_view path) const;
};

// The update server's settings as the shell reads them when it starts:
// <settings_folder>/deployment.json over the built-in values (all of them
// without the file). A file that cannot be read or is broken leaves the
// built-in values in force, and its message ("Không đọc được thiết lập
// triển khai: {}" or "Thiết lập triển khai bị lỗi: {}") goes to standard
// error on a line of its own.
UpdateServerSettings read_update_server_settings(const std::filesystem::path& settings_folder);

// The client for the server of these settings. Fails with "Không tạo được
// kết nối cập nhật: máy chủ cập nhật phải dùng HTTPS: {base URL}" when the
// base URL is not https (plain http only to this machine's loopback, for
// tests).
Result<UpdateClient> build_update_client(const UpdateServerSettings& server, std::uint64_t timeout_seconds);

// The whole body of <base URL>/<path> (a manifest or its signature), asked
// for with "Cache-Control: no-cache". Fails with "Không kết nối được máy chủ
// cập nhật: {}" (no whole final response head: a reply cut off inside its
// headers is none, and so is one of interim heads alone), the
// update_status_refusal of a final status outside 200 to 299, or "Không đọc
// được dữ liệu cập nhật: {}" (the body broke off, or passed 4 MiB: the
// transfer ends there).
Result<std::string> get_update_resource(const UpdateClient& client, std::string_view path, std::stop_token stop);

// "Không tải được {address}: Máy chủ cập nhật trả mã {}." with the address
// asked for and the status as status_code_text gives it.
std::string update_status_refusal(std::string_view address, long status);

// The status code, a space and its standard reason phrase ("404 Not
// Found"), or "<unknown status code>" for a code without one.
std::string status_code_text(long status);

}  // namespace clipmora
