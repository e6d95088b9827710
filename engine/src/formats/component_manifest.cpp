/*
 * Member tables for the update manifest, each built once as a function-local static. All four are
 * lenient, so members these tables do not name are skipped. The signed manifest nests the
 * component index under components, and the index holds three component lists.
 */
#include "formats/component_manifest.h"

namespace clipmora {

const JsonRecordFormat<Part>& json_record_format(std::type_identity<Part>) {
  // size and sha256 are required, so a part lacking either fails the manifest reading; file, url
  // and rangeStart may be absent.
  static const JsonRecordFormat<Part> format("Part", JsonStrictness::lenient, {
      defaulted_member("file", &Part::file),
      optional_defaulted_member("url", &Part::url),
      optional_defaulted_member("rangeStart", &Part::range_start),
      required_member("size", &Part::size),
      required_member("sha256", &Part::sha256),
  });
  return format;
}

const JsonRecordFormat<Component>& json_record_format(std::type_identity<Component>) {
  // id, version, size, sha256 and parts are required; the rest may be left out, and archive takes
  // its default.
  static const JsonRecordFormat<Component> format("Component", JsonStrictness::lenient, {
      required_member("id", &Component::id),
      required_member("version", &Component::version),
      required_member("size", &Component::size),
      required_member("sha256", &Component::sha256),
      required_member("parts", &Component::parts),
      optional_defaulted_member("binDir", &Component::bin_dir),
      optional_defaulted_member("model", &Component::model),
      optional_defaulted_member("directory", &Component::directory),
      defaulted_member("archive", &Component::archive),
      optional_defaulted_member("fileName", &Component::file_name),
  });
  return format;
}

const JsonRecordFormat<ComponentIndex>& json_record_format(std::type_identity<ComponentIndex>) {
  // A missing list reads as empty, so an index may name only some of the three.
  static const JsonRecordFormat<ComponentIndex> format("ComponentIndex", JsonStrictness::lenient, {
      defaulted_member("tools", &ComponentIndex::tools),
      defaulted_member("models", &ComponentIndex::models),
      defaulted_member("speechModels", &ComponentIndex::speech_models),
  });
  return format;
}

const JsonRecordFormat<SignedManifest>& json_record_format(std::type_identity<SignedManifest>) {
  // An absent components member reads as an index whose three lists are all empty.
  static const JsonRecordFormat<SignedManifest> format("SignedManifest", JsonStrictness::lenient, {
      defaulted_member("components", &SignedManifest::components),
  });
  return format;
}

}  // namespace clipmora
