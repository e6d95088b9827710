#include "storage/secret_redaction.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace clipmora {
namespace {

constexpr std::size_t kMinKeyWordBytes = 21;
constexpr std::size_t kMinGoogleKeyTail = 30;
constexpr std::size_t kMinRandomRun = 20;
constexpr std::array<std::string_view, 2> kGooglePrefixes = {"AIza", "AQ."};
// "sk-ant-" keys begin with "sk-" too.
constexpr std::array<std::string_view, 2> kRandomKeyPrefixes = {"sk-", "xai-"};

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

bool is_key_character(char c) { return is_ascii_letter_or_digit(c) || c == '-' || c == '_'; }

// The key characters at the start of `text`.
std::string_view key_characters(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && is_key_character(text[length])) ++length;
  return text.substr(0, length);
}

// An unbroken run of at least 20 letters and digits, a digit among them.
bool holds_random_run(std::string_view key) {
  std::size_t run = 0;
  bool digit = false;
  for (char c : key) {
    if (!is_ascii_letter_or_digit(c)) {
      run = 0;
      digit = false;
      continue;
    }
    ++run;
    digit = digit || (c >= '0' && c <= '9');
    if (run >= kMinRandomRun && digit) return true;
  }
  return false;
}

bool holds_key_shape(std::string_view word) {
  for (auto prefix : kGooglePrefixes) {
    if (word.starts_with(prefix) && word.size() >= kMinKeyWordBytes) return true;
  }
  for (std::size_t start = 0; start < word.size(); ++start) {
    const std::string_view rest = word.substr(start);
    for (auto prefix : kGooglePrefixes) {
      if (rest.starts_with(prefix) && key_characters(rest.substr(prefix.size())).size() >= kMinGoogleKeyTail) {
        return true;
      }
    }
    for (auto prefix : kRandomKeyPrefixes) {
      if (rest.starts_with(prefix) && holds_random_run(key_characters(rest.substr(prefix.size())))) return true;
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
  for (std::size_t characters = 0; offset < length && characters < kMaxLogTextCharacters; ++characters) {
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
