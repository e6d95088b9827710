/*
 * Maps each provider id to its configured API origin and defines the JSON formats by which
 * deployment.json is read. Both records are strict, so an unknown member name fails the read,
 * while every member is defaulted, so an absent one keeps its built-in value. The deployment
 * format starts from the update server's member list and appends the two engine-only members.
 * read_deployment_settings hands the assembled format to the shared settings-file reader.
 */
#include "storage/deployment_settings.h"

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
  // Reached when `provider` matches none of the six cases above; answers the gemini origin so that
  // every path returns a reference to a member.
  return gemini;
}

const JsonRecordFormat<AiProviderOrigins>& json_record_format(std::type_identity<AiProviderOrigins>) {
  // The function-local static is built once, on the first call, and every later read reuses it;
  // the strings are the JSON member names.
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

namespace {

std::vector<JsonMember<DeploymentSettings>> deployment_members() {
  // Starts from the update server's members, so the fields inherited from UpdateServerSettings
  // keep the names and defaults that format gives them; the two members below are the only ones
  // added here.
  std::vector<JsonMember<DeploymentSettings>> members = update_server_members<DeploymentSettings>();
  members.push_back(defaulted_member("aiProviderOrigins", &DeploymentSettings::ai_provider_origins));
  members.push_back(defaulted_member("keyProtectionFolder", &DeploymentSettings::key_protection_folder));
  return members;
}

}  // namespace

const JsonRecordFormat<DeploymentSettings>& json_record_format(std::type_identity<DeploymentSettings>) {
  // Built once; deployment_members runs only on the first call.
  static const JsonRecordFormat<DeploymentSettings> format("DeploymentSettings", JsonStrictness::strict,
                                                           deployment_members());
  return format;
}

Result<DeploymentSettings> read_deployment_settings(const std::filesystem::path& config_dir) {
  return read_deployment_settings_file<DeploymentSettings>(config_dir);
}

}  // namespace clipmora
