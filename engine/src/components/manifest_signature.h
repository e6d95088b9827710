#pragma once

// The signature of the update manifest: pure Ed25519 (no pre-hash, no
// context) over the exact bytes served as manifest.json, published as
// Base64 text in manifest.json.sig, and checked with the deployment's public
// key before anything of the manifest is read.

#include <string_view>

#include "core/result.h"

namespace clipmora {

// Checks `signature_file` (the body of manifest.json.sig) over `manifest`
// with `public_key_text` (Base64 of the 32-byte key; both texts in the
// canonical Base64 of core/base64.h), in this order:
// - the key text, trimmed, decodes to 32 bytes, else "Khóa công khai cập
//   nhật hỏng.";
// - the signature file read as UTF-8 and trimmed decodes to 64 bytes, else
//   "Chữ ký bản kê không đọc được.";
// - the key is the encoding of a curve point, else "Khóa công khai cập nhật
//   không hợp lệ.";
// - the signature verifies under the strict rules (its second half below the
//   group order, its first half a curve point, neither that point nor the
//   key of small order), else "Chữ ký bản kê không khớp.".
Status verify_manifest_signature(std::string_view public_key_text, std::string_view signature_file,
                                       std::string_view manifest);

}  // namespace clipmora
