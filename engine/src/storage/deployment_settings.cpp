#include "storage/deployment_settings.h"

#include <system_error>

#include "core/message_format.h"
#include "platform/files.h"

namespace clipmora {

const std::string& AiProviderOrigins::of(ProviderId provider) const {
  switch (provider) {
    case ProviderId::gemini: return gemini;
    case ProviderId::openai: return openai;
    case ProviderId::deepseek: return deepseek;
    case ProviderId::grok: return grok;
    case ProviderId::claude: return claude;
    case ProviderId::qwen: return qwen;
  }
  return gemini;
}

const JsonRecordFormat<AiProviderOrigins>& json_record_format(std::type_identity<AiProviderOrigins>) {
  static const JsonRecordFormat<AiProviderOrigins> format("AiProviderOrigins", JsonStrictness::strict, {
      defaulted_member("gemini", &AiProviderOrigins::gemini),
      defaulted_member("openai", &AiProviderOrigins::openai),
      defaulted_member("deepseek", &AiProviderOrigins::deepseek),
      defaulted_member("grok", &AiProviderOrigins::grok),
      defaulted_member("claude", &AiProviderOrigins::claude),
      defaulted_member("qwen", &AiProviderOrigins::qwen),
  });
  return format;
}

const JsonRecordFormat<DeploymentSettings>& json_record_format(std::type_identity<DeploymentSettings>) {
  static const JsonRecordFormat<DeploymentSettings> format("DeploymentSettings", JsonStrictness::strict, {
      defaulted_member("updateBaseUrl", &DeploymentSettings::update_base_url),
      defaulted_member("updatePublicKey", &DeploymentSettings::update_public_key),
      defaulted_member("allowedDownloadHosts", &DeploymentSettings::allowed_download_hosts),
      optional_defaulted_member("updateCaFile", &DeploymentSettings::update_ca_file),
      defaulted_member("aiProviderOrigins", &DeploymentSettings::ai_provider_origins),
      defaulted_member("keyProtectionFolder", &DeploymentSettings::key_protection_folder),
  });
  return format;
}

Result<DeploymentSettings> read_deployment_settings(const std::filesystem::path& config_dir) {
  const auto path = config_dir / "deployment.json";
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return DeploymentSettings{};
  auto text = read_file_bytes(path);
  if (!text) return fail(fill_message("Không đọc được thiết lập triển khai: {}", {text.error()}));
  auto settings = read_json_text<DeploymentSettings>(*text);
  if (!settings) return fail(fill_message("Thiết lập triển khai bị lỗi: {}", {settings.error()}));
  return settings;
}

}  // namespace clipmora
