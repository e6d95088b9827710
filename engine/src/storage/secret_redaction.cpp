#include "storage/secret_redaction.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace clipmora {
namespace {

constexpr std::size_t kMaxCharacters = 4000;
constexpr std::size_t kMinKeyBytes = 21;
constexpr std::array<std::string_view, 4> kKeyPrefixes = {"AIza", "AQ.", "sk-", "xai-"};

struct KnownSecrets {
  std::mutex mutex;
  std::vector<std::string> values;
};

KnownSecrets& known_secrets() {
  static KnownSecrets secrets;
  return secrets;
}

bool is_ascii_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A key prefix at the word's start or after a separator such as "=", ":" or
// a quote, with enough bytes behind it to be a key.
bool holds_key_shape(std::string_view word) {
  for (std::size_t start = 0; start + kMinKeyBytes <= word.size(); ++start) {
    if (start > 0 && is_ascii_letter_or_digit(word[start - 1])) continue;
    for (auto prefix : kKeyPrefixes) {
      if (word.substr(start, prefix.size()) == prefix) return true;
    }
  }
  return false;
}

bool holds_key(std::string_view word, const std::vector<std::string>& secrets) {
  if (holds_key_shape(word)) return true;
  for (const auto& secret : secrets) {
    if (word.find(secret) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

void remember_secret(std::string value) {
  if (value.empty()) return;
  auto& secrets = known_secrets();
  std::lock_guard lock(secrets.mutex);
  for (const auto& known : secrets.values) {
    if (known == value) return;
  }
  secrets.values.push_back(std::move(value));
}

std::string redact_secrets(std::string_view text) {
  std::vector<std::string> secrets;
  {
    auto& known = known_secrets();
    std::lock_guard lock(known.mutex);
    secrets = known.values;
  }

  std::string result;
  std::string word;
  auto end_word = [&] {
    if (word.empty()) return;
    if (!result.empty()) result.push_back(' ');
    result.append(holds_key(word, secrets) ? std::string(kRedactedKeyText) : word);
    word.clear();
  };

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t offset = 0;
  for (std::size_t characters = 0; offset < length && characters < kMaxCharacters; ++characters) {
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) c = 0xFFFD;
    if (u_isUWhiteSpace(c)) {
      end_word();
      continue;
    }
    char encoded[U8_MAX_LENGTH];
    std::int32_t size = 0;
    U8_APPEND_UNSAFE(encoded, size, c);
    word.append(encoded, static_cast<std::size_t>(size));
  }
  end_word();
  return result;
}

}  // namespace clipmora
