/*
 * Reads a bundle's bundle.json into a BundleInfo through a record format built once, with version
 * required and minShellVersion optional; a read or parse failure yields no record.
 */
#include "slots/bundle_info.h"

#include "platform/files.h"

namespace clipmora {

const JsonRecordFormat<BundleInfo>& json_record_format(std::type_identity<BundleInfo>) {
  static const JsonRecordFormat<BundleInfo> format("BundleInfo", JsonStrictness::lenient, {
      required_member("version", &BundleInfo::version),
      optional_defaulted_member("minShellVersion", &BundleInfo::min_shell_version),
  });
  return format;
}

std::optional<BundleInfo> read_bundle_info(const std::filesystem::path& bundle) {
  auto text = read_file_bytes(bundle / "bundle.json");
  if (!text) return std::nullopt;
  auto info = read_json_text<BundleInfo>(*text);
  if (!info) return std::nullopt;
  return std::move(info).value();
}

}  // namespace clipmora
