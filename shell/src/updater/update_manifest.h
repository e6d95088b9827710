#pragma once

// The update manifest: manifest.json on the update server, signed with
// Ed25519 in manifest.json.sig. The shell reads its `schemaVersion`, the
// newest runtime bundle (`bundle`, installed by a hot update) and the
// newest shell installer (`shell`); the engine's `components` and any other
// member are skipped. The signature is checked before anything of the
// manifest is read, over the exact bytes served.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/result.h"
#include "deployment/update_server_settings.h"
#include "json/json_record.h"

namespace clipmora {

// One published file. Read from an object (members in any order, unknown
// ones skipped, none twice) or from an array of exactly the seven values in
// this order (null for an absent `minShellVersion` or `publishedAt`).
struct ReleaseFile {
  std::string version;
  std::optional<std::string> min_shell_version;  // absent and null alike
  std::string notes;                             // absent: empty; null is refused
  std::optional<std::string> published_at;       // passed on as it is
  std::string file;                              // path below the server's base URL
  std::uint64_t size = 0;                        // exact byte count
  std::string sha256;                            // hexadecimal text of the file's SHA-256
};
const JsonRecordFormat<ReleaseFile>& json_record_format(std::type_identity<ReleaseFile>);

struct Manifest {
  std::uint32_t schema_version = 0;
  ReleaseFile bundle;
  ReleaseFile shell;
};
const JsonRecordFormat<Manifest>& json_record_format(std::type_identity<Manifest>);

// The bytes as a Manifest, or the JSON reader's first fault with its line
// and column ("missing field `file` at line 1 column 80").
Result<Manifest> parse_manifest(std::string_view bytes);

// Checks the signature file over the manifest's bytes with the key text
// (Base64 of 32 bytes, White_Space around either text allowed), in this
// order: the key decodes ("Khóa công khai cập nhật hỏng."), to 32 bytes
// ("Khóa công khai cập nhật sai độ dài."), that encode a curve point ("Khóa
// công khai cập nhật không hợp lệ."); the signature decodes ("Chữ ký bản kê
// không đọc được."), to 64 bytes ("Chữ ký bản kê sai độ dài."), and verifies
// under the strict rules ("Chữ ký bản kê không khớp. Bỏ qua bản cập nhật
// này.").
Status check_manifest_signature(std::string_view public_key_text, std::string_view signature_file,
                                std::string_view manifest);

// manifest.json, then manifest.json.sig, from the server of `server` with
// a time-out of 10 seconds each; the signature checked, then the manifest
// read ("Bản kê cập nhật không hợp lệ: {}"), its `schemaVersion` 1 ("Bản kê
// cập nhật dùng định dạng chưa hỗ trợ."), and the `file` and `sha256` of
// `bundle`, then `shell`: a path that is not empty, holds no "..", does not
// begin with "/", and 64 characters ("Bản kê cập nhật có đường dẫn hoặc mã
// kiểm tra không hợp lệ."). The client's and requests' failures come with
// their own messages (update_client.h).
Result<Manifest> fetch_manifest(const UpdateServerSettings& server, std::stop_token stop);

}  // namespace clipmora
