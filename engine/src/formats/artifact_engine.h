#pragma once

// The engine stamp of a cached analysis file: the version of the speech
// recognition that wrote it. Read from the same text as the cached analysis,
// whose own readers skip the stamp; a file without it has version 0.

#include <cstdint>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct ArtifactEngine {
  std::uint32_t transcript_engine_version = 0;

  bool operator==(const ArtifactEngine&) const = default;
};
const JsonRecordFormat<ArtifactEngine>& json_record_format(std::type_identity<ArtifactEngine>);

}  // namespace clipmora
