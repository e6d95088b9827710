/*
 * Builds the text table for PromptKind; correction_script is written with a hyphen,
 * "correction-script".
 */
#include "formats/prompt_kind.h"

namespace clipmora {

const JsonEnumFormat<PromptKind>& json_enum_format(std::type_identity<PromptKind>) {
  static const JsonEnumFormat<PromptKind> format{
      {PromptKind::correction, "correction"},
      {PromptKind::correction_script, "correction-script"},
      {PromptKind::plan, "plan"},
  };
  return format;
}

}  // namespace clipmora
