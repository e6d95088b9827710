/*
 * Supplies the three built-in instruction texts, and reads and rewrites the user's replacements
 * for them in one JSON file of the settings folder. read_saved_prompts is the only reader.
 * list_prompt_templates merges its map with the built-in texts for display. store_prompt_template
 * takes the settings lock, reads the map, changes one entry and writes the whole map back. Storing
 * a blank text or the built-in text removes the entry rather than keeping a copy, so the store
 * path never saves a text equal to its built-in one.
 */
#include "ai/prompt_templates.h"

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "platform/files.h"
#include "platform/atomic_replace.h"
#include "storage/settings_files.h"

namespace clipmora {
namespace {

// Counted with utf8_character_count on the trimmed text, so this is a limit on characters, not
// bytes; the refusal message spells out the same number.
constexpr std::size_t kMaxPromptCharacters = 20000;

// The built-in instructions, line by line as the model receives them.
constexpr std::string_view kCorrectionPrompt = R"text(Bạn là biên tập viên tiếng Việt. Dữ liệu file transcript.json là bản chép lời của một video do phần mềm nhận diện giọng nói Whisper tạo ra. Phần mềm thường nhận diện sai âm tiếng Việt: nhầm từ đồng âm hoặc gần âm, sai tên riêng, tên sản phẩm, thương hiệu, từ tiếng nước ngoài, con số và đơn vị. Video thường là video bán hàng (điện thoại, phụ kiện), hay gặp các từ như Pro Max, zin, spa, đánh kính, bao test, 1 đổi 1, Face ID; "củ" nghĩa là triệu đồng.

Đọc hết bản chép lời để hiểu nội dung, rồi dựa vào ngữ cảnh, soát từng câu:
- Câu nào đúng thì giữ nguyên.
- Câu nào có chữ sai thì viết lại cho đúng với ngữ cảnh của cả bài.
- Giữ nguyên con số và đời máy người nói đã nói (ví dụ 17, 18, A19), không đổi theo hiểu biết của bạn về sản phẩm.
- Chỉ sửa chữ sai. Giữ nguyên cách nói, thứ tự từ và các từ đệm (á, nha, ha, mọi người). Không viết lại cho hay hơn, không thêm ý, không tóm tắt, không gộp hay tách câu.
- Viết đúng chính tả và dấu câu tiếng Việt, viết hoa đầu câu và tên riêng, tên sản phẩm viết chuẩn (ví dụ iPhone 17 Pro Max), con số viết bằng chữ số.)text";

// Used when a reference script goes with the transcript: the same editor role, without the sales
// vocabulary or the rule about keeping spoken product numbers, and checked against the script
// instead of the context.
constexpr std::string_view kCorrectionScriptPrompt = R"text(Bạn là biên tập viên tiếng Việt. Dữ liệu file transcript.json là bản chép lời của một video do phần mềm nhận diện giọng nói Whisper tạo ra.

Đọc hết bản chép lời để hiểu nội dung, rồi dựa vào kịch bản chuẩn, soát từng câu:
- Câu nào đúng thì giữ nguyên.
- Câu nào có chữ sai thì viết lại cho đúng với kịch bản của cả bài.
- Chỉ sửa chữ sai. Giữ nguyên cách nói, thứ tự từ và các từ đệm (á, nha, ha, mọi người). Không viết lại cho hay hơn, không thêm ý, không tóm tắt, không gộp hay tách câu.
- Viết đúng chính tả và dấu câu tiếng Việt, viết hoa đầu câu và tên riêng, tên sản phẩm viết chuẩn (ví dụ iPhone 17 Pro Max), con số viết bằng chữ số.)text";

// The planning text names its two input files and describes the sections, hooks and keywords that
// make up the plan, with their limits on length and density.
constexpr std::string_view kPlanPrompt = R"text(Bạn là biên tập viên video bán hàng trên TikTok. Tệp transcript-chot.json là lời thoại đã sửa của từng video, mỗi câu có id, startMs, endMs, text. Tệp thu-vien-am-thanh.json là thư viện âm thanh: mỗi âm có id, mô tả, độ dài và dùng cho chuyển ý (chuyen-y) hay chữ to (chu-to). Video giữ nguyên toàn bộ lời thoại, phần mềm tự cắt khoảng lặng; bạn không cắt và không sửa lời.

Đọc hết lời thoại để hiểu nội dung, rồi lên kế hoạch:
1. Chuyển ý (sections): đánh dấu câu mở đầu mỗi ý mới, ví dụ chuyển sang hiệu năng, camera, pin, giá, bảo hành, quà tặng. Không đánh dấu câu đầu tiên của video. Mỗi chỗ chọn một âm loại chuyen-y hợp với ý đó và đặt tên ý ngắn 1 đến 4 chữ.
2. Chữ to (hooks): chữ to là cụm từ người nói vừa nói, rút gọn còn 2 đến 6 chữ, tối đa 26 ký tự; con số viết bằng chữ số ("mười bốn củ chín trăm" thành "14 củ 900"). Ưu tiên giá, mức giảm, con số, cam kết, bảo hành, quà tặng và câu cảm thán mở đầu. Không viết khẩu hiệu tự nghĩ ra, không thêm tính từ quảng cáo không có trong lời thoại. Mật độ: 2 đến 3 chữ to trong 10 giây đầu, sau đó khoảng một chữ to mỗi 8 đến 15 giây, hai chữ to cách nhau ít nhất 2 giây. phrase là đoạn nguyên văn trong câu, nơi chữ to xuất hiện. style chọn một trong: hook (mở đầu, cảm thán), highlight (ưu điểm, cam kết), price (giá, con số), old-price (giá cũ, ngay trước giá mới), cta (quà tặng, kêu gọi mua). Mỗi chữ to chọn một âm loại chu-to hợp với nội dung.
3. Từ khóa (keywords): tối đa 40 cụm 1 đến 4 chữ chép nguyên văn từ lời thoại để tô màu trong phụ đề, ví dụ tên máy, giá, số tháng bảo hành, "zin", "đổi mới"; không lặp.)text";

}  // namespace

// Each kind maps to a static constant, so the returned view stays valid for the whole process.
std::string_view default_prompt_text(PromptKind kind) {
  switch (kind) {
    case PromptKind::correction: return kCorrectionPrompt;
    case PromptKind::correction_script: return kCorrectionScriptPrompt;
    case PromptKind::plan: return kPlanPrompt;
  }
  // Reached only for a value outside the three enumerators, which falls back to the plain
  // correction text.
  return kCorrectionPrompt;
}

// Only plan has its own title; correction and correction_script share one, so two listed templates
// carry the same title.
std::string_view prompt_title(PromptKind kind) {
  return kind == PromptKind::plan ? "Prompt lên kế hoạch" : "Prompt sửa chính tả";
}

// Every read and write here goes through this path, so a failure to prepare the settings folder
// surfaces as a failure of the calling function.
Result<std::filesystem::path> prompts_file_path(const std::filesystem::path& data_dir) {
  return settings_file_path(data_dir, "prompts.json");
}

Result<SavedPrompts> read_saved_prompts(const std::filesystem::path& data_dir) {
  auto path = prompts_file_path(data_dir);
  if (!path) return path.failure();
  // Any metadata failure counts as a missing file and yields an empty map, so every kind then
  // lists its built-in text.
  if (!file_metadata(*path)) return SavedPrompts{};
  auto bytes = read_file_bytes(*path);
  // Invalid UTF-8 is turned into a failure here so that it gets the same "could not read" message
  // as a read error on the next line.
  if (bytes && !is_valid_utf8(*bytes)) bytes = fail("tệp không phải văn bản UTF-8 hợp lệ");
  if (!bytes) return fail(fill_message("Không đọc được lời dặn đã lưu: {}", {bytes.error()}));
  // The file must be one JSON object of string members; anything else fails, and the message
  // includes the file's path.
  auto members = read_json_text<std::map<std::string, std::string>>(*bytes);
  if (!members) return fail(fill_message("Tệp lời dặn {} bị lỗi: {}", {path_text(*path), members.error()}));
  SavedPrompts saved;
  // Member names are matched against PromptKind's JSON names; unmatched members are skipped, so
  // they do not stop the rest from loading.
  const auto& kinds = json_enum_format(std::type_identity<PromptKind>{});
  for (auto& [name, text] : *members) {
    if (auto kind = kinds.from_text(name)) saved.emplace(*kind, std::move(text));
  }
  return saved;
}

Result<std::vector<PromptTemplateView>> list_prompt_templates(const std::filesystem::path& data_dir) {
  auto saved = read_saved_prompts(data_dir);
  if (!saved) return saved.failure();
  std::vector<PromptTemplateView> templates;
  // The order is fixed and does not depend on the saved map, so the interface always gets three
  // entries, correction first.
  for (PromptKind kind : {PromptKind::correction, PromptKind::correction_script, PromptKind::plan}) {
    const auto custom = saved->find(kind);
    const std::string_view built_in = default_prompt_text(kind);
    // text is the saved text when there is one, else the built-in; custom records which of the two
    // it is, and default_text always carries the built-in text.
    templates.push_back(PromptTemplateView{kind, std::string(prompt_title(kind)),
                                           custom != saved->end() ? custom->second : std::string(built_in),
                                           std::string(built_in), custom != saved->end()});
  }
  return templates;
}

Status store_prompt_template(const AiSettingsStore& store, PromptKind kind,
                                   std::optional<std::string_view> text) {
  // The lock covers the read, the change and the write, so two stores to different kinds cannot
  // each write back a map that lacks the other's change.
  std::lock_guard lock(store.settings_lock());
  auto saved = read_saved_prompts(store.data_dir());
  if (!saved) return saved.failure();
  // No text at all becomes an empty view and takes the same path as a blank text.
  const std::string_view trimmed = text ? trim_white_space(*text) : std::string_view();
  // A text that equals the built-in one after trimming is not kept; erasing it leaves custom
  // false, so the kind follows the built-in text.
  if (!trimmed.empty() && trimmed != default_prompt_text(kind)) {
    // Checked only for texts that will be kept; for example, 20,001 characters fails before the
    // file is touched.
    if (utf8_character_count(trimmed) > kMaxPromptCharacters) return fail("Lời dặn dài quá 20000 ký tự.");
    saved->insert_or_assign(kind, std::string(trimmed));
  } else {
    // Erasing a kind that was never saved changes nothing in the map, but the file is still
    // written below.
    saved->erase(kind);
  }
  // The whole map is encoded, so the file holds exactly the kinds that are custom after this call.
  const std::string encoded = write_pretty_json(*saved);

  auto path = prompts_file_path(store.data_dir());
  if (!path) return path.failure();
  constexpr std::string_view kSaveFailure = "Không lưu được lời dặn: {}";
  // The file is replaced in one step, so read_saved_prompts sees either the old file or the new
  // one; create, write and rename failures all get the same message.
  return replace_file_atomically(*path, encoded,
                                 {.create = kSaveFailure, .write = kSaveFailure, .rename = kSaveFailure});
}

}  // namespace clipmora
