/*
 * Sets up a local update server for tests. The constructor makes a data folder under root_ and
 * writes a deployment.json naming the server's HTTPS origin, its CA file and the public half of
 * key_. publish() serves a manifest together with its signature from that key, and settings()
 * reads the file back through read_deployment_settings_file. The free functions build manifest
 * JSON and lists of cut-off or interim HTTP replies, each paired with the message it should
 * produce.
 */
#include "support/update_server_fixture.h"

#include <fstream>
#include <stdexcept>

namespace clipmora::testing {

// Both initialisers use root_, which relies on root_ being declared earlier in the class than
// data_folder_ and server_.
UpdateServerFixture::UpdateServerFixture() : data_folder_(root_ / "data"), server_(root_.path()) {
  std::filesystem::create_directories(data_folder_);
  write_deployment(server_.https_origin(), key_.public_key_base64() + "\n");
}

void UpdateServerFixture::write_deployment(const std::string& base_url, const std::string& key_text) {
  std::string escaped_key;
  // Only newlines are escaped. A key text of abc followed by a newline is written as abc, a
  // backslash and n inside the JSON string.
  for (char c : key_text) {
    if (c == '\n') {
      escaped_key += "\\n";
    } else {
      escaped_key += c;
    }
  }
  // base_url and the CA path are written unescaped, so they must not contain quotes or
  // backslashes.
  std::ofstream(data_folder_ / "deployment.json")
      << "{\"updateBaseUrl\": \"" << base_url << "\", \"updatePublicKey\": \"" << escaped_key
      << "\", \"updateCaFile\": \"" << server_.ca_file().string()
      << "\", \"aiProviderOrigins\": {\"openai\": \"http://127.0.0.1:9\"}, \"keyProtectionFolder\": \"/keys\"}";
}

UpdateServerSettings UpdateServerFixture::settings() const {
  auto settings = read_deployment_settings_file<UpdateServerSettings>(data_folder_);
  if (!settings) throw std::runtime_error("the fixture's deployment.json: " + settings.error());
  return std::move(settings).value();
}

void UpdateServerFixture::publish(const std::string& manifest) {
  server_.serve("/manifest.json", manifest);
  server_.serve("/manifest.json.sig", key_.signature_file(manifest));
}

std::string release_json(const std::string& version, const std::string& file, std::uint64_t size,
                         const std::string& sha256, const std::string& min_shell_version, const std::string& notes,
                         const std::string& published_at) {
  // min_shell_version, notes and published_at go in as raw JSON, so callers pass them quoted or as
  // null, while version, file and sha256 are quoted here.
  return "{\"version\":\"" + version + "\",\"minShellVersion\":" + min_shell_version + ",\"notes\":" + notes +
         ",\"publishedAt\":" + published_at + ",\"file\":\"" + file + "\",\"size\":" + std::to_string(size) +
         ",\"sha256\":\"" + sha256 + "\"}";
}

std::string manifest_json(const std::string& bundle, const std::string& shell) {
  return "{\"schemaVersion\":1,\"bundle\":" + bundle + ",\"shell\":" + shell +
         ",\"components\":{\"tools\":[{\"id\":\"ffmpeg\"}]}}";
}

std::string CutReply::message_for(const std::string& address) const {
  std::string filled = message;
  const std::string placeholder = "{address}";
  // Only the first {address} is replaced, and a message without one comes back unchanged.
  if (const auto at = filled.find(placeholder); at != std::string::npos) filled.replace(at, placeholder.size(), address);
  return filled;
}

std::vector<CutReply> cut_replies(const std::string& no_response, const std::string& broken_body) {
  return {
      {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Le", no_response},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", no_response},
      {"HTTP/1.1 503 Service Unavailable\r\n", no_response},
      {"HTTP/1.1 200", no_response},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"a\"", broken_body},
  };
}

std::vector<CutReply> interim_replies(const std::string& no_response) {
  return {
      {"HTTP/1.1 100 Continue\r\n\r\n", no_response},
      {"HTTP/1.1 103 Early Hints\r\nLink: </ui/app.js>; rel=preload\r\n\r\n", no_response},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
       "HTTP/1.1 103 Early Hints\r\nLink: </b.css>\r\n\r\n",
       no_response},
      {"HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n",
       "Không tải được {address}: Máy chủ cập nhật trả mã 503 Service Unavailable."},
  };
}

}  // namespace clipmora::testing
