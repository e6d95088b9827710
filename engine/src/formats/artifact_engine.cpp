/*
 * A lenient one-member table that picks transcriptEngineVersion out of a whole analysis text and
 * skips everything else.
 */
#include "formats/artifact_engine.h"

namespace clipmora {

const JsonRecordFormat<ArtifactEngine>& json_record_format(std::type_identity<ArtifactEngine>) {
  static const JsonRecordFormat<ArtifactEngine> format("ArtifactEngine", JsonStrictness::lenient, {
      defaulted_member("transcriptEngineVersion", &ArtifactEngine::transcript_engine_version),
  });
  return format;
}

}  // namespace clipmora
