/*
 * Reads and writes the single end-card settings file under the data folder. Loading resolves the
 * path, treats a missing file as the default card, and reports read and JSON errors with the
 * file's path. Storing validates every line, then trims the lines, clamps the duration, serialises
 * the card and replaces the file. It gives back the card as written, so callers see its stored
 * form.
 */
#include "render/end_card_store.h"

#include <algorithm>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "platform/atomic_replace.h"
#include "storage/settings_files.h"

namespace clipmora {
namespace {

constexpr std::size_t kMaxLineCharacters = 200;
constexpr std::uint64_t kMinDurationMs = 1500;
constexpr std::uint64_t kMaxDurationMs = 8000;

Status check_line(const std::string& line) {
  if (utf8_character_count(line) > kMaxLineCharacters) {
    return fail(fill_message("Mỗi dòng thẻ cuối tối đa {} ký tự.", {std::to_string(kMaxLineCharacters)}));
  }
  if (line.find_first_of("{}\\") != std::string::npos) return fail("Thẻ cuối không được chứa ký tự { } \\.");
  return {};
}

}  // namespace

Result<std::filesystem::path> end_card_path(const std::filesystem::path& data_dir) {
  return settings_file_path(data_dir, "the-cuoi.json");
}

Result<EndCard> load_end_card(const std::filesystem::path& data_dir) {
  auto path = end_card_path(data_dir);
  if (!path) return path.failure();
  // A missing file is not an error: the caller gets a default-constructed card, so first use needs
  // no setup.
  if (!file_metadata(*path)) return EndCard{};
  auto text = read_file_bytes(*path);
  if (!text) return fail(fill_message("Không đọc được thẻ cuối: {}", {text.error()}));
  auto card = read_json_text<EndCard>(*text);
  if (!card) return fail(fill_message("Tệp thẻ cuối {} bị lỗi: {}", {path_text(*path), card.error()}));
  return card;
}

Result<EndCard> store_end_card(const std::filesystem::path& data_dir, EndCard card) {
  // All four lines are checked before any is trimmed, so the 200-character limit counts leading
  // and trailing spaces. One bad line rejects the whole card before anything is written.
  for (std::string* line : {&card.shop_name, &card.phone, &card.address, &card.note}) {
    if (auto checked = check_line(*line); !checked) return checked.failure();
  }
  for (std::string* line : {&card.shop_name, &card.phone, &card.address, &card.note}) {
    *line = std::string(trim_white_space(*line));
  }
  // For example 500 ms is raised to 1500 and 12000 is lowered to 8000.
  card.duration_ms = std::clamp(card.duration_ms, kMinDurationMs, kMaxDurationMs);
  const std::string text = write_pretty_json(card);

  auto path = end_card_path(data_dir);
  if (!path) return path.failure();
  constexpr std::string_view kSaveFailure = "Không lưu được thẻ cuối: {}";
  if (auto saved = replace_file_atomically(*path, text,
                                           {.create = kSaveFailure, .write = kSaveFailure, .rename = kSaveFailure});
      !saved) {
    return saved.failure();
  }
  return card;
}

}  // namespace clipmora
