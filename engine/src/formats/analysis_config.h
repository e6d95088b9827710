#pragma once

// The options of an analysis run (`config` of the analysis method's
// parameters). Strict: a member it does not declare is refused.

#include <optional>
#include <string>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct AnalysisConfig {
  std::string whisper_model;
  std::optional<std::string> language;  // none: speech recognition picks its default
  bool force = false;                   // analyse again even when the cache holds a result

  bool operator==(const AnalysisConfig&) const = default;
};
const JsonRecordFormat<AnalysisConfig>& json_record_format(std::type_identity<AnalysisConfig>);

}  // namespace clipmora
