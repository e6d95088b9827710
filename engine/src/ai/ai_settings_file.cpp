/*
 * Reads, validates and writes the AI settings file, turning each API key between its plain
 * in-memory form and a stored form: the protected prefix followed by the Base64 of the blob the
 * key protection returns. Loading falls back to the defaults when the file's metadata cannot be
 * queried. Otherwise it opens every key through unprotect_key_value and registers each one for log
 * redaction. Saving protects a copy of the settings and replaces the file atomically with
 * owner-only access. Model lists travel as one text of names joined by line feeds;
 * normalize_model_list checks such a text and join_model_list rebuilds it.
 */
#include "ai/ai_settings_file.h"

#include <algorithm>
#include <system_error>

#include "ai/providers.h"
#include "core/base64.h"
#include "core/message_format.h"
#include "core/sha256.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "platform/atomic_replace.h"
#include "storage/secret_redaction.h"
#include "storage/settings_files.h"

namespace clipmora {
namespace {

// Marks a stored key as protected; unprotect_key_value refuses any value without it, so a key
// saved in the clear is never accepted back.
constexpr std::string_view kProtectedPrefix = "dpapi-v1:";
// Checked on the plain text before protecting and again on the decoded blob before unprotecting.
constexpr std::uint64_t kBlobLimit = 0xFFFFFFFFull;  // the largest blob the protection takes
constexpr std::size_t kMaxKeyBytes = 8192;
constexpr std::size_t kMaxModelNameBytes = 160;
constexpr std::size_t kMaxModels = 20;

// Only the model and the sweep delay are set here; every other field keeps the member defaults of
// StoredProviderSettings, so the key list starts empty.
StoredProviderSettings default_entry(ProviderId provider) {
  StoredProviderSettings entry;
  entry.model = std::string(provider_facts(provider).default_model);
  entry.sweep_delay_ms = kDefaultSweepDelayMs;
  return entry;
}

// Prefix plus Base64 turns a blob of any bytes into plain text; a failure of the protection is
// wrapped together with its own message.
Result<std::string> protect_key_value(std::string_view plain, const KeyProtection& protection) {
  if (plain.size() > kBlobLimit) return fail("Dữ liệu bí mật vượt giới hạn của Windows.");
  auto blob = protection.protect(plain);
  if (!blob) return fail(fill_message("Windows không bảo vệ được khóa: {}", {blob.error()}));
  return std::string(kProtectedPrefix) + encode_base64(*blob);
}

// C0 controls below 32, DEL, and the C1 range 128 to 159.
bool is_control(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

// The byte limit is checked before decoding, so a 161-byte name fails even when it has fewer code
// points; malformed UTF-8 fails like a control character.
bool is_valid_model_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxModelNameBytes) return false;
  std::size_t at = 0;
  while (at < name.size()) {
    char32_t c = 0;
    if (!next_utf8_code_point(name, at, c) || is_control(c)) return false;
  }
  return true;
}

}  // namespace

StoredAiSettings default_ai_settings() {
  StoredAiSettings settings;
  settings.schema_version = 1;
  settings.default_provider = ProviderId::gemini;
  // One entry per offered provider, so a fresh settings object lists every provider before any
  // save.
  for (ProviderId provider : kOfferedProviders) settings.providers.emplace(provider, default_entry(provider));
  return settings;
}

StoredProviderSettings& provider_entry(StoredAiSettings& settings, ProviderId provider) {
  // try_emplace leaves an existing entry untouched, but the default entry is still built for the
  // argument on every call.
  return settings.providers.try_emplace(provider, default_entry(provider)).first->second;
}

Result<std::filesystem::path> ai_settings_path(const std::filesystem::path& data_dir) {
  return settings_file_path(data_dir, "ai-settings.json");
}

Result<std::string> unprotect_key_value(std::string_view stored, const KeyProtection& protection) {
  // A value without the prefix counts as an old unprotected key and is rejected, so the user must
  // enter that key again.
  if (!stored.starts_with(kProtectedPrefix)) {
    return fail("Cấu hình khóa cũ chưa được Windows bảo vệ; hãy nhập lại khóa.");
  }
  auto blob = decode_base64(stored.substr(kProtectedPrefix.size()));
  if (!blob) return fail("Dữ liệu khóa được bảo vệ không hợp lệ.");
  if (blob->size() > kBlobLimit) return fail("Dữ liệu bí mật vượt giới hạn của Windows.");
  auto plain = protection.unprotect(*blob);
  if (!plain) return fail(fill_message("Windows không mở được khóa đã bảo vệ: {}", {plain.error()}));
  // The protection returns raw bytes; only a result that is valid UTF-8 is accepted as a key.
  if (!is_valid_utf8(*plain)) return fail("Khóa sau khi mở không phải UTF-8 hợp lệ.");
  return plain;
}

Result<StoredAiSettings> load_ai_settings(const std::filesystem::path& path, const KeyProtection& protection) {
  // A file whose metadata cannot be queried, a missing one for instance, yields the defaults and
  // nothing is written.
  if (!file_metadata(path)) return default_ai_settings();
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail(fill_message("Không đọc được cấu hình trí tuệ nhân tạo: {}", {bytes.error()}));
  auto settings = read_ai_settings_text(
      *bytes, [&protection](std::string_view stored) { return unprotect_key_value(stored, protection); });
  if (!settings) return fail(fill_message("Cấu hình trí tuệ nhân tạo bị lỗi: {}", {settings.error()}));
  // Only schema 1 is understood; a parsed file with any other version is refused rather than
  // guessed at.
  if (settings->schema_version != 1) return fail("Phiên bản cấu hình trí tuệ nhân tạo không được hỗ trợ.");
  for (const auto& [provider, entry] : settings->providers) {
    // Every opened key is registered for redaction before the settings leave this function.
    for (const auto& key : entry.keys) remember_secret(key.value);
  }
  return settings;
}

Status save_ai_settings(const std::filesystem::path& path, const StoredAiSettings& settings,
                              const KeyProtection& protection) {
  // A bare file name has no folder to create, so it is refused.
  if (!path.has_parent_path()) return fail("Cấu hình không có thư mục cha.");
  const auto folder = path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(fill_message("Không tạo được thư mục cấu hình: {}", {error.message()}));

  // Keys are protected in a copy, leaving the caller's settings with plain keys; a failure on any
  // key returns before the file is touched.
  StoredAiSettings stored = settings;
  for (auto& [provider, entry] : stored.providers) {
    for (auto& key : entry.keys) {
      auto value = protect_key_value(key.value, protection);
      if (!value) return fail(fill_message("Không mã hóa được cấu hình: {}", {value.error()}));
      key.value = std::move(*value);
    }
  }
  const std::string text = write_pretty_json(stored);

  // Each placeholder message receives the error of the step that failed.
  return replace_file_atomically(path, text,
                                 {.create = "Không tạo được tệp cấu hình tạm: {}",
                                  .write = "Không ghi được cấu hình: {}",
                                  .rename = "Không hoàn tất lưu cấu hình: {}"},
                                 FileAccess::owner_only);
}

Result<std::string> validate_api_key(std::string_view key) {
  // Empty or white-space-only text fails; any other key is returned untrimmed, exactly as
  // received.
  if (is_unicode_white_space_only(key)) {
    return fail("Khóa giao diện lập trình ứng dụng không được hoàn toàn rỗng.");
  }
  // The limit counts bytes, so a key of multi-byte characters reaches it with fewer characters.
  if (key.size() > kMaxKeyBytes) {
    return fail("Khóa giao diện lập trình ứng dụng không được vượt quá 8192 ký tự.");
  }
  return std::string(key);
}

std::string api_key_id(std::string_view key) {
  Sha256 hasher;
  hasher.update(key);
  // The 64 hex digits are cut to 24, which is the first 12 bytes of the digest; equal keys always
  // get equal ids, and callers match keys by this id.
  return sha256_hex(hasher.finish()).substr(0, 24);
}

Result<std::vector<std::string>> normalize_model_list(std::string_view text) {
  std::string separated(text);
  // Commas and semicolons become line feeds, so one split handles all three separators. Example:
  // "a; b,a\n" gives "a" and "b" and drops the repeated "a".
  std::replace_if(separated.begin(), separated.end(), [](char c) { return c == ',' || c == ';'; }, '\n');

  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < separated.size()) {
    std::size_t end = separated.find('\n', start);
    // A trailing separator ends the loop without an empty last name, but an empty name between two
    // separators fails the whole list.
    const std::size_t next = end == std::string::npos ? separated.size() : end + 1;
    if (end == std::string::npos) end = separated.size();
    std::string_view line(separated.data() + start, end - start);
    // Drops the carriage return of a CRLF line ending; only a line that a line feed follows is
    // stripped here.
    if (end < separated.size() && line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view name = trim_white_space(line);
    if (!is_valid_model_name(name)) return fail("Tên mô hình trí tuệ nhân tạo không hợp lệ.");
    // A repeated name keeps the position of its first appearance.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    start = next;
  }
  if (names.empty()) return fail("Cần cấu hình ít nhất một mô hình trí tuệ nhân tạo.");
  // The limit of 20 is checked after repeats are dropped.
  if (names.size() > kMaxModels) return fail("Mỗi nhà cung cấp chỉ được cấu hình tối đa 20 mô hình.");
  return names;
}

std::string join_model_list(const std::vector<std::string>& models) {
  std::string text;
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text.append(models[i]);
  }
  return text;
}

}  // namespace clipmora
