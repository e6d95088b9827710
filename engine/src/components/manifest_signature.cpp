/*
 * Verifies the update manifest's Ed25519 signature with the deployment's public key. Each check
 * that fails returns its own message, and an empty Status means every check passed.
 */
#include "components/manifest_signature.h"

#include "core/base64.h"
#include "core/ed25519.h"

namespace clipmora {

Status verify_manifest_signature(std::string_view public_key_text, std::string_view signature_file,
                                       std::string_view manifest) {
  const auto key = decode_trimmed_base64(public_key_text);
  if (!key || key->size() != kEd25519KeyBytes) return fail("Khóa công khai cập nhật hỏng.");
  const auto signature = decode_trimmed_base64(signature_file);
  if (!signature || signature->size() != kEd25519SignatureBytes) return fail("Chữ ký bản kê không đọc được.");
  // Both lengths are checked first, so a key text of the wrong size is reported as broken rather
  // than as an invalid point.
  if (!is_ed25519_point(*key)) return fail("Khóa công khai cập nhật không hợp lệ.");
  if (!verify_ed25519_strict(*key, *signature, manifest)) return fail("Chữ ký bản kê không khớp.");
  return {};
}

}  // namespace clipmora
