#pragma once

// The engine's reading of the signed update manifest `manifest.json`: only its
// `components` member, the index of the tools and speech models that the
// engine can download. Every record here skips member names it does not
// declare (the shell's members of the manifest among them). Reading checks
// kinds and widths only; which entries may be used is the installer's check.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"

namespace clipmora {

// One downloadable piece of a component: the resource at `url` (or at `file`
// below the update server), or the byte range of `size` bytes starting at
// `range_start` in it.
struct Part {
  std::string file;
  std::optional<std::string> url;
  std::optional<std::uint64_t> range_start;
  std::uint64_t size = 0;
  std::string sha256;

  bool operator==(const Part&) const = default;
};
const JsonRecordFormat<Part>& json_record_format(std::type_identity<Part>);

struct Component {
  std::string id;
  std::string version;
  std::uint64_t size = 0;  // of the whole download, all parts together
  std::string sha256;
  std::vector<Part> parts;  // concatenated in this order
  std::optional<std::string> bin_dir;
  std::optional<std::string> model;
  std::optional<std::string> directory;
  bool archive = true;  // a ZIP archive to extract, or one file named `file_name`
  std::optional<std::string> file_name;

  bool operator==(const Component&) const = default;
};
const JsonRecordFormat<Component>& json_record_format(std::type_identity<Component>);

struct ComponentIndex {
  std::vector<Component> tools;
  std::vector<Component> models;
  std::vector<Component> speech_models;

  bool operator==(const ComponentIndex&) const = default;
};
const JsonRecordFormat<ComponentIndex>& json_record_format(std::type_identity<ComponentIndex>);

// `manifest.json` as the engine reads it.
struct SignedManifest {
  ComponentIndex components;

  bool operator==(const SignedManifest&) const = default;
};
const JsonRecordFormat<SignedManifest>& json_record_format(std::type_identity<SignedManifest>);

}  // namespace clipmora
