#pragma once

// The deployment settings both programs share: where the update server is,
// the Ed25519 public key that verifies its signed manifest, the hosts from
// which downloads may come and the certificates trusted for them. Each
// program carries built-in values; the file deployment.json in the
// application's configuration folder (the shell's data folder, which it
// hands the engine as its configuration folder) overrides any of them, so
// that one file points both programs at the same server.
//
// A program with settings of its own derives its record from
// UpdateServerSettings and lists update_server_members() in its table:
//
//   struct EngineDeployment : UpdateServerSettings { std::string extra; };
//   std::vector<JsonMember<EngineDeployment>> members = update_server_members<EngineDeployment>();
//   members.push_back(defaulted_member("extra", &EngineDeployment::extra));
//   static const JsonRecordFormat<EngineDeployment> format("EngineDeployment", JsonStrictness::strict, members);

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/message_format.h"
#include "core/result.h"
#include "json/json_record.h"

namespace clipmora {

// The most the update server's manifest or its signature may hold, in
// either program: far above any real one, and small enough that a server
// sending without end cannot fill memory.
inline constexpr std::size_t kLargestManifestBytes = 4u << 20;

struct UpdateServerSettings {
  // An https origin, or a folder below one ("https://host/x"); a trailing
  // "/" makes no difference.
  std::string update_base_url = "https://updates.clipmora.vn";
  // Base64 of the 32-byte key.
  std::string update_public_key = "3sY4uNfqdNUwlryP4GWqEyaGDm7ceRZOR9mge5CiTIA=";
  std::vector<std::string> allowed_download_hosts = {"github.com", "huggingface.co"};
  // A file of certificates trusted for the update server and the download
  // hosts in place of the system's (a test's own authority); none in a
  // real deployment.
  std::optional<std::string> update_ca_file;

  // Where `path` lies on the update server: the base URL, one "/" and the
  // path, whether or not the base URL ends in "/" ("https://host/x/" and
  // "manifest.json" give "https://host/x/manifest.json").
  std::string address_of(std::string_view path) const;

  bool operator==(const UpdateServerSettings&) const = default;
};

// The members "updateBaseUrl", "updatePublicKey", "allowedDownloadHosts" and
// "updateCaFile" as lines of the table of a record derived from
// UpdateServerSettings; each may be absent and then keeps its built-in value.
template <class Record>
  requires std::derived_from<Record, UpdateServerSettings>
std::vector<JsonMember<Record>> update_server_members() {
  return {
      defaulted_member<Record, std::string>("updateBaseUrl", &Record::update_base_url),
      defaulted_member<Record, std::string>("updatePublicKey", &Record::update_public_key),
      defaulted_member<Record, std::vector<std::string>>("allowedDownloadHosts", &Record::allowed_download_hosts),
      optional_defaulted_member<Record, std::string>("updateCaFile", &Record::update_ca_file),
  };
}

// The update server's members alone; the members of the file that belong
// to the other program are skipped with their values.
const JsonRecordFormat<UpdateServerSettings>& json_record_format(std::type_identity<UpdateServerSettings>);

// The text of <folder>/deployment.json; none when there is no such file.
// Fails with "Không đọc được thiết lập triển khai: {}".
Result<std::optional<std::string>> read_deployment_text(const std::filesystem::path& folder);

// <folder>/deployment.json as Settings (UpdateServerSettings, or a program's
// record derived from it): each member the file gives replaces the built-in
// value; no file gives the built-in values. Fails with "Không đọc được thiết
// lập triển khai: {}" or "Thiết lập triển khai bị lỗi: {}" (the reader's
// message, with its position).
template <class Settings>
Result<Settings> read_deployment_settings_file(const std::filesystem::path& folder) {
  auto text = read_deployment_text(folder);
  if (!text) return text.failure();
  if (!*text) return Settings{};
  auto settings = read_json_text<Settings>(**text);
  if (!settings) return fail(fill_message("Thiết lập triển khai bị lỗi: {}", {settings.error()}));
  return settings;
}

}  // namespace clipmora
