#pragma once

// The loopback update server set up as the engine's update server: a signed
// manifest of components whose parts it serves, and the deployment settings
// that point the engine at it (its TLS listener, the key that signed the
// manifest, "localhost" as the download host, the test authority).

#include <cstddef>
#include <filesystem>
#include <string>

#include "formats/component_manifest.h"
#include "storage/deployment_settings.h"
#include "testing/digests.h"
#include "testing/loopback_update_server.h"
#include "testing/manifest_signing.h"

namespace clipmora::testing {

// How a component's parts are published.
enum class PartLayout {
  files,   // each part its own file below the base URL
  ranges,  // byte ranges of one file below the base URL
  urls,    // each part its own file at an https URL of the download host
};

// Deployment settings whose update server is a closed port of 127.0.0.1, so
// that nothing a test runs reaches a real server.
DeploymentSettings offline_deployment();

// Writes the settings to `config_dir`/deployment.json (the folder is made).
void write_deployment(const std::filesystem::path& config_dir, const DeploymentSettings& settings);

class TestUpdateServer {
 public:
  explicit TestUpdateServer(const std::filesystem::path& work_folder) : server_(work_folder) {}

  LoopbackUpdateServer& server() { return server_; }
  const ManifestSigningKey& key() const { return key_; }
  DeploymentSettings deployment() const;
  // The same settings trusting also the authority of `other` (a server on
  // another loopback address), through a file of both written in `folder`.
  DeploymentSettings deployment_trusting(const LoopbackUpdateServer& other, const std::filesystem::path& folder) const;

  // Serves `bytes` as the component `id` `version` in `part_count` parts
  // (the last takes what is left) and answers its index entry: an archive
  // unless `file_name` is given.
  Component serve_component(const std::string& id, const std::string& version, const std::string& bytes,
                            std::size_t part_count, PartLayout layout, std::optional<std::string> file_name = {});

  // Serves manifest.json with these exact bytes and manifest.json.sig with
  // their signature.
  void publish_manifest_text(const std::string& manifest);
  // A manifest holding the index (and the shell's members beside it).
  void publish_index(const ComponentIndex& index);

 private:
  LoopbackUpdateServer server_;
  ManifestSigningKey key_;
};

}  // namespace clipmora::testing
