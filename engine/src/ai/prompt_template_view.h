#pragma once

// One editable prompt text as the interface sees it.

#include <string>

#include "formats/prompt_kind.h"

namespace clipmora {

struct PromptTemplateView {
  PromptKind kind = PromptKind::correction;
  std::string title;
  std::string text;          // the text in force
  std::string default_text;  // the built-in text
  bool custom = false;       // a saved text replaces the built-in one
};

}  // namespace clipmora
