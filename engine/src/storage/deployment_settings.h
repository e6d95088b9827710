#pragma once

// The engine's deployment settings: the update server's (its base URL, the
// Ed25519 public key that verifies its signed manifest, the hosts from which
// component parts may be downloaded and the certificates trusted for them,
// shared with the shell), the AI providers' API origins and the folder of
// the master key that protects stored API keys. The engine carries built-in
// values; the file deployment.json in the configuration folder overrides any
// of them.

#include <filesystem>
#include <string>
#include <type_traits>

#include "core/result.h"
#include "deployment/update_server_settings.h"
#include "json/json_record.h"
#include "formats/provider_id.h"

namespace clipmora {

// The scheme, host and port of each AI provider's API, without a trailing
// "/"; the request paths are fixed by each provider's wire format.
struct AiProviderOrigins {
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::string openai = "https://api.openai.com";
  std::string deepseek = "https://api.deepseek.com";
  std::string grok = "https://api.x.ai";
  std::string claude = "https://api.anthropic.com";
  std::string qwen = "https://dashscope-intl.aliyuncs.com";

  const std::string& of(ProviderId provider) const;
  bool operator==(const AiProviderOrigins&) const = default;
};
const JsonRecordFormat<AiProviderOrigins>& json_record_format(std::type_identity<AiProviderOrigins>);

struct DeploymentSettings : UpdateServerSettings {
  AiProviderOrigins ai_provider_origins;
  // Where the user's master key lives; empty: the folder
  // "clipmora-key-protection" in the user's configuration folder. Never the
  // data folder, whose copies must not carry the key with them.
  std::string key_protection_folder;

  bool operator==(const DeploymentSettings&) const = default;
};
const JsonRecordFormat<DeploymentSettings>& json_record_format(std::type_identity<DeploymentSettings>);

// The settings of `config_dir`/deployment.json: each member the file gives
// replaces the built-in value, a member name it does not know is refused. No
// file gives the built-in values. Fails with "Không đọc được thiết lập triển
// khai: {}" or "Thiết lập triển khai bị lỗi: {}".
Result<DeploymentSettings> read_deployment_settings(const std::filesystem::path& config_dir);

}  // namespace clipmora
