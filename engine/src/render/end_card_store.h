#pragma once

// The shop's one end card, shared by all projects, kept in
// `settings/the-cuoi.json` of the engine's data folder (the card record and
// its file form: formats/end_card.h). Saving checks and normalises the card
// and replaces the file in one step, so the file always holds the old or the
// new card, never a half-written one; loading applies no rule, so a card
// edited by hand is used as it is.

#include <filesystem>

#include "core/result.h"
#include "formats/end_card.h"

namespace clipmora {

// `settings/the-cuoi.json` of the data folder, after creating `settings`.
Result<std::filesystem::path> end_card_path(const std::filesystem::path& data_dir);

// The stored card; the default card when there is no file.
Result<EndCard> load_end_card(const std::filesystem::path& data_dir);

// Checks the four lines (at most 200 characters before trimming, none of
// "{", "}" and "\"), trims them, clamps the duration to 1500..8000 ms, stores
// the card and gives it as stored.
Result<EndCard> store_end_card(const std::filesystem::path& data_dir, EndCard card);

}  // namespace clipmora
