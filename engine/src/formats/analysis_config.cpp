/*
 * A strict table for AnalysisConfig: whisperModel must be present, language may be absent, and
 * force may be omitted.
 */
#include "formats/analysis_config.h"

namespace clipmora {

const JsonRecordFormat<AnalysisConfig>& json_record_format(std::type_identity<AnalysisConfig>) {
  static const JsonRecordFormat<AnalysisConfig> format("AnalysisConfig", JsonStrictness::strict, {
      required_member("whisperModel", &AnalysisConfig::whisper_model),
      optional_member("language", &AnalysisConfig::language),
      defaulted_member("force", &AnalysisConfig::force),
  });
  return format;
}

}  // namespace clipmora
