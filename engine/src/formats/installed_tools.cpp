/*
 * Reads and writes the installed-tools file through two lenient tables, with a local codec that
 * gives `binDir` its own kind name in refusals.
 */
#include "formats/installed_tools.h"

#include "json/json_found_value.h"
#include "json/json_reading_messages.h"

namespace clipmora {

namespace {

constexpr std::string_view path_kind = "path string";

// A folder path: a JSON string, named "path string" in refusals.
struct JsonPathCodec : JsonTextCodec {
  // Streaming text reading: the reader itself refuses a non-string, naming the expected kind "path
  // string".
  bool read_text(JsonTextReader& reader, std::string& out) const { return reader.read_string(out, path_kind); }
  Status read_value(const JsonValue& value, std::string& out) const {
    // Value-form reading: a number or null here is refused with a message naming what was found
    // and "path string".
    if (!value.is_string()) return fail(invalid_type_message(describe_found_value(value), path_kind));
    out = value.get_ref<const std::string&>();
    return {};
  }
};

}  // namespace

const JsonRecordFormat<InstalledTool>& json_record_format(std::type_identity<InstalledTool>) {
  static const JsonRecordFormat<InstalledTool> format("InstalledTool", JsonStrictness::lenient, {
      required_member("version", &InstalledTool::version),
      required_member("binDir", &InstalledTool::bin_dir, JsonPathCodec{}),
  });
  return format;
}

const JsonRecordFormat<InstalledTools>& json_record_format(std::type_identity<InstalledTools>) {
  // tools is defaulted, so a document without a tools member reads as an empty map.
  static const JsonRecordFormat<InstalledTools> format("InstalledTools", JsonStrictness::lenient, {
      defaulted_member("tools", &InstalledTools::tools),
  });
  return format;
}

}  // namespace clipmora
