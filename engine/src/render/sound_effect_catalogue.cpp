/*
 * Holds the engine's fixed table of sound effects and serves it in several forms: lookup by id,
 * per-layer previews with each file embedded as a base64 data URL, checks that a render's files
 * exist in the sound folder, and a library listing of ids, descriptions, uses and nominal lengths.
 * Every lookup walks the one static table, which is built on first use and lives until the program
 * ends. The file-reading and file-checking functions resolve names through joined against a folder
 * the caller gives, and they stop at the first failure.
 */
#include "render/sound_effect_catalogue.h"

#include <system_error>

#include "core/base64.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"

namespace clipmora {
namespace {

// Catalogue files are "/"-separated, which every platform's paths accept.
std::filesystem::path joined(const std::filesystem::path& sound_folder, std::string_view file) {
  return sound_folder / std::filesystem::path(file);
}

}  // namespace

const std::vector<SoundEffect>& sound_effect_catalogue() {
  // A typed empty max_ms, so the brace lists can write "no limit" as their first field. Layers
  // read {max_ms, file, offset_ms, volume}; for example {none, "transition/whoosh-soft.mp3", -250,
  // 0.45} plays the whole file, starting 250 ms before the effect's moment, at 0.45 gain.
  constexpr std::optional<std::uint64_t> none;
  // A function-local static is initialised once, on the first call, and that initialisation is
  // thread-safe. Its order is the order that find_sound_effect searches and that sound_library
  // reports.
  static const std::vector<SoundEffect> catalogue = {
      {"vut-nhe",
       "Vút nhẹ, êm, khoảng 1 giây. Hợp chuyển sang ý mới bình thường.",
       {"chuyen-y"},
       1000,
       {{none, "transition/whoosh-soft.mp3", -250, 0.45}}},
      {"vut-nhanh",
       "Vút nhanh, dứt khoát, 0,4 giây. Hợp sang ý mạnh, liệt kê ý tiếp theo.",
       {"chuyen-y"},
       400,
       {{none, "transition/swoosh.mp3", -120, 0.5}}},
      {"bop",
       "Tiếng bóp nhỏ vui tai, 0,3 giây. Hợp sang ý nhẹ nhàng, ý phụ.",
       {"chuyen-y"},
       300,
       {{none, "transition/pop.mp3", -40, 0.55}}},
      {"vut-dong-dau",
       "Vút rồi đóng dấu, 1 giây. Hợp mở phần quan trọng như giá bán, bảo hành, cam kết.",
       {"chuyen-y"},
       1000,
       {{none, "hook/swoosh-fast.mp3", -120, 0.7}, {800, "hook/stamp.mp3", -10, 0.8}}},
      {"dap-manh",
       "Vút rồi đập mạnh kèm tiếng chụp, 1,5 giây. Hợp câu mở đầu gây tò mò, câu cảm thán.",
       {"chu-to"},
       1500,
       {{none, "hook/zoom-impact.mp3", -500, 1.4}, {800, "hook/stamp.mp3", 0, 1.2}, {none, "hook/flash.mp3", 0, 1.4}}},
      {"vut-dap",
       "Vút nhanh rồi đóng dấu, 0,8 giây. Hợp ưu điểm, cam kết, thông số nổi bật.",
       {"chu-to"},
       800,
       {{none, "hook/swoosh-fast.mp3", -20, 1.4}, {800, "hook/stamp.mp3", 10, 1.6}}},
      {"tien-xu",
       "Tiền vàng rơi kèm lấp lánh, 1,4 giây. Hợp giá bán, mức giảm, con số tiền.",
       {"chu-to"},
       1400,
       {{1400, "hook/coin-prize.mp3", -150, 1.4}, {none, "hook/sparkle.mp3", 0, 1.0}}},
      {"gia-roi",
       "Tiếng huýt rơi xuống, 1,4 giây. Chỉ hợp giá cũ bị gạch ngay trước giá mới.",
       {"chu-to"},
       1400,
       {{1400, "hook/price-drop.mp3", 280, 2.0}}},
      {"qua-tang",
       "Giai điệu vui, 1,6 giây. Hợp quà tặng, khuyến mãi, kêu gọi mua hoặc nhắn tin.",
       {"chu-to"},
       1600,
       {{1600, "hook/gift-melody.mp3", -200, 1.3}}},
      {"lap-lanh",
       "Lấp lánh nhẹ, 1,3 giây. Hợp điểm nhấn nhỏ, tính năng hay.",
       {"chuyen-y", "chu-to"},
       1300,
       {{none, "hook/sparkle.mp3", 0, 1.2}}},
      {"chup-anh",
       "Tiếng chụp ảnh, 0,7 giây. Hợp lúc nói về camera, chụp ảnh, quay phim.",
       {"chuyen-y", "chu-to"},
       700,
       {{none, "hook/flash.mp3", 0, 1.4}}},
      {"dong-dau",
       "Tiếng đóng dấu chắc nịch, 0,8 giây. Hợp cam kết, bảo hành, lời khẳng định.",
       {"chuyen-y", "chu-to"},
       800,
       {{800, "hook/stamp.mp3", 0, 1.5}}},
  };
  return catalogue;
}

// A linear scan over the table that returns the first exact match. The pointer stays valid for the
// program's life because it points into the static table.
const SoundEffect* find_sound_effect(std::string_view id) {
  for (const auto& effect : sound_effect_catalogue()) {
    if (effect.id == id) return &effect;
  }
  return nullptr;
}

Result<std::string> read_sound_file(const std::filesystem::path& sound_folder, std::string_view file) {
  auto bytes = read_file_bytes(joined(sound_folder, file));
  // The message names the file as given, relative to the folder, together with the read error.
  if (!bytes) return fail(fill_message("Không đọc được tệp âm {}: {}", {file, bytes.error()}));
  return bytes;
}

Result<std::vector<SoundPreview>> load_sound_preview(const std::filesystem::path& sound_folder,
                                                           std::string_view id) {
  const SoundEffect* effect = find_sound_effect(id);
  // An unknown id fails before any file is read.
  if (effect == nullptr) return fail(fill_message("Không có âm \"{}\" trong thư viện.", {id}));
  std::vector<SoundPreview> previews;
  for (const auto& layer : effect->layers) {
    auto bytes = read_sound_file(sound_folder, layer.file);
    // The first layer that cannot be read fails the whole preview, and the previews built so far
    // are dropped.
    if (!bytes) return bytes.failure();
    // The MIME type is fixed as audio/mpeg; every file in the table is an .mp3. The layer's fields
    // are reordered to SoundPreview's order: data URL, offset, volume, then max_ms.
    previews.push_back({"data:audio/mpeg;base64," + encode_base64(*bytes), layer.offset_ms, layer.volume, layer.max_ms});
  }
  return previews;
}

Result<std::filesystem::path> check_sound_file_present(const std::filesystem::path& sound_folder,
                                                             std::string_view file) {
  auto path = joined(sound_folder, file);
  // The error_code overload makes a missing or unreachable path return false instead of throwing.
  // A directory or another non-regular file counts as missing too.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return fail(fill_message("Thiếu tệp âm thanh đi kèm: {}", {path_text(path)}));
  }
  return path;
}

Result<std::vector<std::filesystem::path>> collect_render_sound_files(
    const std::vector<std::string>& files, const std::optional<std::filesystem::path>& sound_folder) {
  std::vector<std::filesystem::path> paths;
  // An empty list succeeds even without a folder, because it is checked before the folder is.
  if (files.empty()) return paths;
  if (!sound_folder) return fail("Không tìm thấy thư viện âm thanh đi kèm.");
  for (const auto& file : files) {
    auto path = check_sound_file_present(*sound_folder, file);
    if (!path) return path.failure();
    paths.push_back(std::move(*path));
  }
  return paths;
}

const JsonRecordFormat<SoundPreview>& json_record_format(std::type_identity<SoundPreview>) {
  // Maps each field to its camelCase JSON key. maxMs is the only optional member, matching the
  // std::optional field.
  static const JsonRecordFormat<SoundPreview> format("SoundPreview", JsonStrictness::strict, {
      required_member("dataUrl", &SoundPreview::data_url),
      required_member("offsetMs", &SoundPreview::offset_ms),
      required_member("volume", &SoundPreview::volume),
      optional_member("maxMs", &SoundPreview::max_ms),
  });
  return format;
}

std::vector<SoundLibraryEntry> sound_library() {
  std::vector<SoundLibraryEntry> entries;
  for (const SoundEffect& effect : sound_effect_catalogue()) {
    // Copies the views into owned strings. The layers are left out, so the listing carries no file
    // names.
    entries.push_back({std::string(effect.id), std::string(effect.description),
                       std::vector<std::string>(effect.use_for.begin(), effect.use_for.end()), effect.duration_ms});
  }
  return entries;
}

const JsonRecordFormat<SoundLibraryEntry>& json_record_format(std::type_identity<SoundLibraryEntry>) {
  static const JsonRecordFormat<SoundLibraryEntry> format("SoundLibraryEntry", JsonStrictness::strict, {
      required_member("id", &SoundLibraryEntry::id),
      required_member("description", &SoundLibraryEntry::description),
      required_member("useFor", &SoundLibraryEntry::use_for),
      required_member("durationMs", &SoundLibraryEntry::duration_ms),
  });
  return format;
}

}  // namespace clipmora
