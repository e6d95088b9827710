/*
 * Seals and opens API keys with AES-256-GCM under a 32-byte per-user master key kept in a private
 * file. A blob is the 12-byte random nonce, then the ciphertext, then the 16-byte tag, with the
 * fixed binding text authenticated as associated data. MasterKeyProtection loads the master key
 * under its mutex and caches it. protect may create the key file and re-checks it before each
 * sealing, while unprotect only reads it.
 */
#include "ai/key_protection.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/private_file.h"

namespace clipmora {
namespace {

constexpr std::size_t kMasterKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Bound to every blob as associated data; blobs sealed with another text do
// not open.
constexpr std::string_view kBindingText = "Clipmora AI key protection v1";
// Pins the binding text: changing even one character would make every blob already stored fail to
// open.
static_assert(kBindingText.size() == 29);

constexpr std::string_view kBrokenBlob = "Dữ liệu không khớp với khóa chủ của người dùng này.";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// The associated data and the payload through one AES-256-GCM pass; false
// when OpenSSL refuses (or, when opening, when the tag does not match).
bool run_cipher(EVP_CIPHER_CTX* context, std::string_view input, std::string& output) {
  int length = 0;
  // A null output buffer makes this update feed associated data only; it has to come before the
  // payload.
  if (EVP_CipherUpdate(context, nullptr, &length, bytes_of(kBindingText), static_cast<int>(kBindingText.size())) != 1) {
    return false;
  }
  output.resize(input.size());
  // GCM ciphertext is as long as the plaintext, so output is sized to match input; an empty
  // payload skips the update and is protected by the tag alone.
  if (!input.empty() &&
      EVP_CipherUpdate(context, bytes_of(output), &length, bytes_of(input), static_cast<int>(input.size())) != 1) {
    return false;
  }
  int final_length = 0;
  // GCM writes no further bytes here, so the end of output is a valid target; when opening, this
  // is the step that rejects a wrong tag, key or binding text.
  return EVP_CipherFinal_ex(context, bytes_of(output) + input.size(), &final_length) == 1;
}

Result<std::string> seal(std::string_view key, std::string_view plain) {
  // Keeps the whole blob length within int, the type in which OpenSSL takes lengths.
  if (plain.size() > INT_MAX - kNonceBytes - kTagBytes) return fail("Khóa quá dài để bảo vệ.");
  std::string nonce(kNonceBytes, '\0');
  if (RAND_bytes(bytes_of(nonce), static_cast<int>(nonce.size())) != 1) {
    return fail("Không lấy được số ngẫu nhiên để bảo vệ khóa.");
  }
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string sealed;
  std::string tag(kTagBytes, '\0');
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
      !run_cipher(context.get(), plain, sealed) ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1) {
    return fail("Thư viện mã hóa không niêm phong được khóa.");
  }
  // A 40-byte key yields a 68-byte blob: 12 nonce bytes, 40 ciphertext bytes and 16 tag bytes.
  return nonce + sealed + tag;
}

Result<std::string> open_sealed(std::string_view key, std::string_view blob) {
  // Anything under 28 bytes cannot hold a nonce and a tag; it gets the same message as a failed
  // tag check.
  if (blob.size() < kNonceBytes + kTagBytes) return fail(std::string(kBrokenBlob));
  const auto nonce = blob.substr(0, kNonceBytes);
  const auto sealed = blob.substr(kNonceBytes, blob.size() - kNonceBytes - kTagBytes);
  std::string tag(blob.substr(blob.size() - kTagBytes));
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string plain;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1 ||
      !run_cipher(context.get(), sealed, plain)) {
    return fail(std::string(kBrokenBlob));
  }
  return plain;
}

}  // namespace

MasterKeyProtection::MasterKeyProtection(std::optional<std::filesystem::path> key_folder)
    : key_file_(key_folder ? std::optional(*key_folder / "master.key") : std::nullopt) {}

Result<std::string> MasterKeyProtection::master_key(bool create) const {
  std::lock_guard lock(mutex_);
  if (!key_file_) return fail("Không biết thư mục cấu hình của người dùng để giữ khóa chủ.");
  const std::string where = path_text(*key_file_);
  // A cached key serves unprotect directly, but protect re-checks the file every time.
  if (!loaded_key_.empty()) return create ? key_still_in_force(where) : loaded_key_;

  std::string key;
  if (create) {
    std::string fresh(kMasterKeyBytes, '\0');
    if (RAND_bytes(bytes_of(fresh), static_cast<int>(fresh.size())) != 1) {
      return fail("Không lấy được số ngẫu nhiên để tạo khóa chủ.");
    }
    // The result, not fresh, becomes the key, so a file that already holds a key keeps that key.
    auto in_force = create_private_file_once(*key_file_, fresh);
    if (!in_force) return fail(fill_message("Không tạo được khóa chủ {}: {}", {where, in_force.error()}));
    key = std::move(*in_force);
  } else {
    auto read = read_private_file(*key_file_);
    if (!read) return fail(fill_message("Không đọc được khóa chủ {}: {}", {where, read.error()}));
    if (!*read) return fail(fill_message("Chưa có khóa chủ {} của người dùng này.", {where}));
    key = std::move(**read);
  }
  // This check covers both paths, so a truncated or padded file is refused and never cached; a
  // cached key is always 32 bytes and so never empty, which keeps empty meaning unread.
  if (key.size() != kMasterKeyBytes) return fail(fill_message("Khóa chủ {} bị hỏng.", {where}));
  loaded_key_ = key;
  return key;
}

// A blob sealed with the key in memory opens after the next start only when
// the file still holds that key: a file removed meanwhile gets it back, a
// file that holds another key refuses the sealing. Called with the lock held.
Result<std::string> MasterKeyProtection::key_still_in_force(const std::string& where) const {
  auto in_force = create_private_file_once(*key_file_, loaded_key_);
  if (!in_force) return fail(fill_message("Không ghi lại được khóa chủ {}: {}", {where, in_force.error()}));
  if (*in_force != loaded_key_) {
    return fail(fill_message("Tệp khóa chủ {} đã bị thay bằng một khóa khác trong lúc ứng dụng chạy; khóa chủ mới "
                             "không mở được các khóa đã lưu nên chưa lưu gì. Hãy đặt lại tệp khóa chủ cũ rồi thử lại.",
                             {where}));
  }
  return loaded_key_;
}

Result<std::string> MasterKeyProtection::protect(std::string_view plain) const {
  auto key = master_key(true);
  if (!key) return key.failure();
  return seal(*key, plain);
}

Result<std::string> MasterKeyProtection::unprotect(std::string_view blob) const {
  auto key = master_key(false);
  if (!key) return key.failure();
  return open_sealed(*key, blob);
}

std::unique_ptr<const KeyProtection> user_key_protection(const std::string& configured_folder) {
  std::optional<std::filesystem::path> folder;
  if (!configured_folder.empty()) {
    // A configured folder wins; with neither it nor a user configuration folder, there is no key
    // file and every protect and unprotect fails.
    folder = std::filesystem::path(configured_folder);
  } else if (auto configuration = user_configuration_folder()) {
    folder = *configuration / "clipmora-key-protection";
  }
  return std::make_unique<MasterKeyProtection>(std::move(folder));
}

}  // namespace clipmora
