/*
 * Serves a signed component index from a loopback HTTPS server for update tests and writes the
 * deployment settings that point the engine at it. Components are published first with
 * serve_component, which serves their bytes and returns their index entries. publish_index then
 * wraps the entries in a manifest, and publish_manifest_text serves it with its signature file.
 */
#include "support/test_update_server.h"

#include <fstream>

#include "json/json_wire_writer.h"
#include "testing/file_contents.h"

namespace clipmora::testing {

DeploymentSettings offline_deployment() {
  DeploymentSettings settings;
  settings.update_base_url = "http://127.0.0.1:1";
  return settings;
}

void write_deployment(const std::filesystem::path& config_dir, const DeploymentSettings& settings) {
  std::filesystem::create_directories(config_dir);
  std::ofstream(config_dir / "deployment.json") << write_pretty_json(settings);
}

DeploymentSettings TestUpdateServer::deployment() const {
  DeploymentSettings settings;
  settings.update_base_url = server_.https_origin();
  settings.update_public_key = key_.public_key_base64() + "\n";
  settings.allowed_download_hosts = {"localhost", "downloads.test"};
  settings.update_ca_file = server_.ca_file().string();
  return settings;
}

DeploymentSettings TestUpdateServer::deployment_trusting(const LoopbackUpdateServer& other,
                                                         const std::filesystem::path& folder) const {
  DeploymentSettings settings = deployment();
  const std::filesystem::path authorities = folder / "authorities.pem";
  // Both servers' CA files in one PEM file let the client trust either server.
  std::ofstream(authorities) << file_text(server_.ca_file()) << file_text(other.ca_file());
  settings.update_ca_file = authorities.string();
  return settings;
}

Component TestUpdateServer::serve_component(const std::string& id, const std::string& version,
                                            const std::string& bytes, std::size_t part_count, PartLayout layout,
                                            std::optional<std::string> file_name) {
  Component component;
  component.id = id;
  component.version = version;
  component.size = bytes.size();
  component.sha256 = sha256_of(bytes);
  // A component without a file name is an archive.
  component.archive = !file_name.has_value();
  component.file_name = std::move(file_name);
  const std::string folder = "components/" + id + "-" + version;
  // In the ranges layout the whole component is served once, and each part names a slice of it by
  // its offset.
  if (layout == PartLayout::ranges) server_.serve("/" + folder + "/whole", bytes);

  // Each part takes bytes/part_count and the last takes the rest: 10 bytes in 3 parts give 3, 3
  // and 4 at offsets 0, 3 and 6. A part_count of 0 gives no parts.
  const std::size_t piece = part_count == 0 ? 0 : bytes.size() / part_count;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < part_count; ++i) {
    const std::size_t size = i + 1 == part_count ? bytes.size() - offset : piece;
    const std::string slice = bytes.substr(offset, size);
    Part part;
    part.size = size;
    part.sha256 = sha256_of(slice);
    const std::string name = folder + "/part-" + std::to_string(i);
    switch (layout) {
      case PartLayout::files:
        part.file = name;
        server_.serve("/" + name, slice);
        break;
      case PartLayout::ranges:
        part.file = folder + "/whole";
        part.range_start = offset;
        break;
      case PartLayout::urls:
        // URL parts use the server's localhost origin, a host listed in the deployment's allowed
        // download hosts.
        part.url = server_.https_localhost_origin() + "/" + name;
        server_.serve("/" + name, slice);
        break;
    }
    component.parts.push_back(std::move(part));
    offset += size;
  }
  return component;
}

void TestUpdateServer::publish_manifest_text(const std::string& manifest) {
  server_.serve("/manifest.json", manifest);
  // The signature file is made over the exact manifest text that is served.
  server_.serve("/manifest.json.sig", key_.signature_file(manifest));
}

void TestUpdateServer::publish_index(const ComponentIndex& index) {
  JsonValue manifest = {{"schemaVersion", 1}, {"components", to_json_value(index)}};
  publish_manifest_text(write_wire_json(manifest));
}

}  // namespace clipmora::testing
