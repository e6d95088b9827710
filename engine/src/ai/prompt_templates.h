#pragma once

// The three instruction texts a user may rewrite: the correction instruction
// without and with a reference script, and the edit-planning instruction.
// Each has a built-in text; the user's own texts are kept in
// `settings/prompts.json` of the data folder, one string per kind, written
// under the settings lock and replaced in one step.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_settings_store.h"
#include "ai/ai_views.h"
#include "core/result.h"
#include "formats/prompt_kind.h"

namespace clipmora {

using SavedPrompts = std::map<PromptKind, std::string>;

std::string_view default_prompt_text(PromptKind kind);

// "Prompt sửa chính tả" for both correction kinds, "Prompt lên kế hoạch".
std::string_view prompt_title(PromptKind kind);

// `data_dir`/settings/prompts.json, after creating the settings folder.
Result<std::filesystem::path> prompts_file_path(const std::filesystem::path& data_dir);

// The user's texts by kind (none when the file is missing); members that
// name no kind are ignored.
Result<SavedPrompts> read_saved_prompts(const std::filesystem::path& data_dir);

// The three kinds in order, each with the text in force and the built-in one.
Result<std::vector<PromptTemplateView>> list_prompt_templates(const std::filesystem::path& data_dir);

// Keeps the trimmed text as the kind's own (at most 20,000 characters), or,
// for no text, a blank one or the built-in text, goes back to the built-in
// text; the file is rewritten either way.
Status store_prompt_template(const AiSettingsStore& store, PromptKind kind, std::optional<std::string_view> text);

}  // namespace clipmora
