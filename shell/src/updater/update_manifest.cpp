/*
 * Defines how ReleaseFile and Manifest are read from JSON, and fetches and vets the signed
 * manifest. fetch_manifest builds one client with a 10-second time-out and downloads manifest.json
 * and then manifest.json.sig. It checks the Ed25519 signature over the exact bytes downloaded
 * before anything is parsed. Only then does it read the record, require schema version 1 and check
 * both releases' path and digest. The first failing step ends the fetch with that step's message.
 */
#include "updater/update_manifest.h"

#include "core/base64.h"
#include "core/ed25519.h"
#include "core/message_format.h"
#include "scheme/runtime_scheme.h"
#include "updater/update_client.h"

namespace clipmora {
namespace {

// Applies to each of the fetch's two requests separately.
constexpr std::uint64_t kManifestTimeoutSeconds = 10;
// A SHA-256 digest is 32 bytes, and two hexadecimal digits per byte give 64 characters. Only the
// length is checked here, not that the characters are hexadecimal.
constexpr std::size_t kSha256TextLength = 64;

// For example, "bundles/b.zip" with a 64-character digest passes. An empty path, one beginning
// with "/", one that contains_dot_dot flags, or a 63-character digest fails.
bool has_usable_path_and_digest(const ReleaseFile& release) {
  return !release.file.empty() && !contains_dot_dot(release.file) && !release.file.starts_with('/') &&
         release.sha256.size() == kSha256TextLength;
}

}  // namespace

const JsonRecordFormat<ReleaseFile>& json_record_format(std::type_identity<ReleaseFile>) {
  // The function-local static is built once, on the first call, and C++ makes that initialization
  // thread-safe. Lenient strictness is what lets unknown members through. The member order here is
  // the order an array form must follow.
  static const JsonRecordFormat<ReleaseFile> format("ReleaseFile", JsonStrictness::lenient, {
      required_member("version", &ReleaseFile::version),
      optional_member("minShellVersion", &ReleaseFile::min_shell_version),
      defaulted_member("notes", &ReleaseFile::notes),
      optional_member("publishedAt", &ReleaseFile::published_at),
      required_member("file", &ReleaseFile::file),
      required_member("size", &ReleaseFile::size),
      required_member("sha256", &ReleaseFile::sha256),
  });
  return format;
}

const JsonRecordFormat<Manifest>& json_record_format(std::type_identity<Manifest>) {
  // The engine's `components` and other extra members pass because this format is lenient too.
  static const JsonRecordFormat<Manifest> format("Manifest", JsonStrictness::lenient, {
      required_member("schemaVersion", &Manifest::schema_version),
      required_member("bundle", &Manifest::bundle),
      required_member("shell", &Manifest::shell),
  });
  return format;
}

Result<Manifest> parse_manifest(std::string_view bytes) { return read_json_text<Manifest>(bytes); }

Status check_manifest_signature(std::string_view public_key_text, std::string_view signature_file,
                                std::string_view manifest) {
  // The key is vetted completely before the signature is decoded, so a broken key is reported as
  // such even when the signature is broken as well.
  const auto key = decode_trimmed_base64(public_key_text);
  if (!key) return fail("Khóa công khai cập nhật hỏng.");
  if (key->size() != kEd25519KeyBytes) return fail("Khóa công khai cập nhật sai độ dài.");
  if (!is_ed25519_point(*key)) return fail("Khóa công khai cập nhật không hợp lệ.");
  const auto signature = decode_trimmed_base64(signature_file);
  if (!signature) return fail("Chữ ký bản kê không đọc được.");
  if (signature->size() != kEd25519SignatureBytes) return fail("Chữ ký bản kê sai độ dài.");
  // Verification runs over the manifest bytes exactly as served, so any change to them, even
  // whitespace, makes it fail.
  if (!verify_ed25519_strict(*key, *signature, manifest)) {
    return fail("Chữ ký bản kê không khớp. Bỏ qua bản cập nhật này.");
  }
  return {};
}

Result<Manifest> fetch_manifest(const UpdateServerSettings& server, std::stop_token stop) {
  auto client = build_update_client(server, kManifestTimeoutSeconds);
  if (!client) return client.failure();
  auto manifest_bytes = get_update_resource(*client, "manifest.json", stop);
  if (!manifest_bytes) return manifest_bytes.failure();
  auto signature_file = get_update_resource(*client, "manifest.json.sig", stop);
  if (!signature_file) return signature_file.failure();
  // The key comes from the client's copy of the settings, and the check runs before
  // parse_manifest, so no unsigned byte is ever interpreted.
  if (auto checked = check_manifest_signature(client->server.update_public_key, *signature_file, *manifest_bytes);
      !checked) {
    return checked.failure();
  }
  auto manifest = parse_manifest(*manifest_bytes);
  if (!manifest) return fail(fill_message("Bản kê cập nhật không hợp lệ: {}", {manifest.error()}));
  // The schema version can only be checked after the parse, because it lives inside the signed
  // record.
  if (manifest->schema_version != 1) return fail("Bản kê cập nhật dùng định dạng chưa hỗ trợ.");
  // The bundle is checked before the shell, and either one failing gives the same message.
  if (!has_usable_path_and_digest(manifest->bundle) || !has_usable_path_and_digest(manifest->shell)) {
    return fail("Bản kê cập nhật có đường dẫn hoặc mã kiểm tra không hợp lệ.");
  }
  return manifest;
}

}  // namespace clipmora
