#pragma once

// The loopback update server as the shell's update server: its TLS listener
// with the test authority, a signing key made at run time, and the
// deployment.json in the application data folder that points the shell at
// them (beside members of the engine's own, which the shell skips).

#include <filesystem>
#include <string>
#include <vector>

#include "deployment/update_server_settings.h"
#include "testing/loopback_update_server.h"
#include "testing/manifest_signing.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {

class UpdateServerFixture {
 public:
  UpdateServerFixture();

  LoopbackUpdateServer& server() { return server_; }
  const ManifestSigningKey& key() const { return key_; }
  // The application data folder, which holds deployment.json.
  const std::filesystem::path& data_folder() const { return data_folder_; }
  const TempFolder& root() const { return root_; }

  // deployment.json with this base URL and key text (the fixture's own by
  // default) and the test authority.
  void write_deployment(const std::string& base_url, const std::string& key_text);

  // The update server's settings of that deployment.json, as the shell reads
  // them when it starts.
  UpdateServerSettings settings() const;

  // Serves manifest.json with these exact bytes and manifest.json.sig with
  // their signature (its Base64 and a line feed).
  void publish(const std::string& manifest);

 private:
  TempFolder root_;
  std::filesystem::path data_folder_;
  LoopbackUpdateServer server_;
  ManifestSigningKey key_;
};

// One release as manifest text: the seven members in their order.
std::string release_json(const std::string& version, const std::string& file, std::uint64_t size,
                         const std::string& sha256, const std::string& min_shell_version = "null",
                         const std::string& notes = "\"\"", const std::string& published_at = "null");

// {"schemaVersion":1,"bundle":<bundle>,"shell":<shell>,"components":{...}}
std::string manifest_json(const std::string& bundle, const std::string& shell);

// A reply whose connection closes before it is whole, and the message
// (its start) the updater gives for it.
struct CutReply {
  std::string reply;
  std::string message;  // "{address}" stands for the address asked for

  std::string message_for(const std::string& address) const;
};

// Replies cut inside their head (the status line and the headers up to the
// empty line), a failing status among them, with `no_response`: no
// response head has come; and one cut inside its body, with `broken_body`.
std::vector<CutReply> cut_replies(const std::string& no_response, const std::string& broken_body);

// Replies of interim heads alone ("100 Continue", "103 Early Hints", one
// after another), with `no_response`: no final head has come; and one whose
// interim heads a final "503 Service Unavailable" follows, with the status
// message, which names the address.
std::vector<CutReply> interim_replies(const std::string& no_response);

}  // namespace clipmora::testing
