/*
 * Joins update paths onto the configured base URL, provides the lenient JSON format for the shared
 * settings, and reads deployment.json as raw text, with a missing file giving no text instead of a
 * failure.
 */
#include "deployment/update_server_settings.h"

#include <system_error>

#include "platform/files.h"

namespace clipmora {

std::string UpdateServerSettings::address_of(std::string_view path) const {
  std::string_view base = update_base_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string address(base);
  address.push_back('/');
  address.append(path);
  return address;
}

const JsonRecordFormat<UpdateServerSettings>& json_record_format(std::type_identity<UpdateServerSettings>) {
  static const JsonRecordFormat<UpdateServerSettings> format("UpdateServerSettings", JsonStrictness::lenient,
                                                             update_server_members<UpdateServerSettings>());
  return format;
}

Result<std::optional<std::string>> read_deployment_text(const std::filesystem::path& folder) {
  const auto path = folder / "deployment.json";
  std::error_code error;
  // The non-throwing exists answers false on an error too, which then reads as no file.
  if (!std::filesystem::exists(path, error)) return std::optional<std::string>();
  auto text = read_file_bytes(path);
  if (!text) return fail(fill_message("Không đọc được thiết lập triển khai: {}", {text.error()}));
  return std::optional<std::string>(std::move(*text));
}

}  // namespace clipmora
