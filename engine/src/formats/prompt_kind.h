#pragma once

// The kinds of editable prompt text: the correction instruction without and
// with a reference script, and the edit-planning instruction. Written by their
// texts "correction", "correction-script" and "plan"; the order is also the
// order of the saved prompt map.

#include <type_traits>

#include "json/json_enum.h"

namespace clipmora {

enum class PromptKind { correction, correction_script, plan };
const JsonEnumFormat<PromptKind>& json_enum_format(std::type_identity<PromptKind>);

}  // namespace clipmora
