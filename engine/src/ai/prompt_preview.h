#pragma once

// What a provider request would be sent, shown before sending it.

#include <optional>
#include <string>
#include <vector>

#include "formats/prompt_kind.h"

namespace clipmora {

struct PromptPreviewSection {
  std::string title;
  std::string text;
  std::optional<PromptKind> editable;  // the prompt text this section shows, if any
};

struct PromptPreviewFile {
  std::string name;
  std::string mime_type;
  std::string content;
  std::optional<std::string> path;
};

struct PromptPreview {
  std::vector<PromptPreviewSection> sections;
  std::vector<PromptPreviewFile> files;
  std::vector<std::string> attachments;
  std::optional<std::string> note;
  std::string full_text;
};

}  // namespace clipmora
