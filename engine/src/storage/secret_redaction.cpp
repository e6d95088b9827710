#include "storage/secret_redaction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/utf8_text.h"

namespace clipmora {
namespace {

constexpr std::size_t kMinKeyWordBytes = 21;
constexpr std::size_t kMinGoogleKeyTail = 30;
constexpr std::size_t kMinRandomRun = 20;
constexpr std::array<std::string_view, 2> kGooglePrefixes = {"AIza", "AQ."};
// "sk-ant-" keys begin with "sk-" too.
constexpr std::array<std::string_view, 2> kRandomKeyPrefixes = {"sk-", "xai-"};
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::size_t kMinSplitKeyCharacters = 16;

struct KnownSecrets {
  std::mutex mutex;
  std::vector<std::string> values;
};

KnownSecrets& known_secrets() {
  static KnownSecrets secrets;
  return secrets;
}

// A key as it is searched for: its characters without white space, and
// the same characters as UTF-8.
struct SearchedKey {
  std::vector<char32_t> characters;
  std::string text;

  // Keys that providers issue are far longer; in a shorter one, white space
  // or an escape between its characters finds far too much.
  bool found_split() const { return characters.size() >= kMinSplitKeyCharacters; }
};

SearchedKey searched_key(std::string_view key) {
  SearchedKey searched;
  for (std::size_t at = 0; at < key.size();) {
    const std::size_t begin = at;
    char32_t c = 0;
    if (!next_utf8_code_point(key, at, c)) c = kReplacementCharacter;
    if (is_unicode_white_space(c)) continue;
    searched.characters.push_back(c);
    searched.text.append(key.substr(begin, at - begin));
  }
  return searched;
}

// Which remembered keys a hiding looks for.
enum class StoredKeys { all, split_findable };

// The key in use when there is one, and the remembered keys.
std::vector<SearchedKey> keys_to_hide(std::string_view key_in_use, StoredKeys stored) {
  std::vector<SearchedKey> keys;
  if (auto in_use = searched_key(key_in_use); !in_use.characters.empty()) keys.push_back(std::move(in_use));
  auto& known = known_secrets();
  std::lock_guard lock(known.mutex);
  for (const auto& value : known.values) {
    auto key = searched_key(value);
    if (stored == StoredKeys::all || key.found_split()) keys.push_back(std::move(key));
  }
  return keys;
}

// A byte range of a text.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::optional<char32_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<char32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<char32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<char32_t>(c - 'A' + 10);
  return std::nullopt;
}

// A character and the position behind the bytes that stand for it.
struct ReadCharacter {
  char32_t code_point = 0;
  std::size_t end = 0;
};

// "u" and four hexadecimal digits at `at`.
std::optional<ReadCharacter> four_digit_escape(std::string_view text, std::size_t at) {
  if (at + 5 > text.size() || text[at] != 'u') return std::nullopt;
  char32_t value = 0;
  for (std::size_t i = at + 1; i < at + 5; ++i) {
    auto digit = hex_digit(text[i]);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  return ReadCharacter{value, at + 5};
}

// "u{", one to six hexadecimal digits and "}" at `at`.
std::optional<ReadCharacter> braced_escape(std::string_view text, std::size_t at) {
  if (at + 2 > text.size() || text[at] != 'u' || text[at + 1] != '{') return std::nullopt;
  char32_t value = 0;
  std::size_t i = at + 2;
  for (; i < text.size() && i < at + 8; ++i) {
    auto digit = hex_digit(text[i]);
    if (!digit) break;
    value = value * 16 + *digit;
  }
  if (i == at + 2 || i >= text.size() || text[i] != '}' || value > 0x10FFFF) return std::nullopt;
  return ReadCharacter{value, i + 1};
}

std::size_t behind_backslashes(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == '\\') ++at;
  return at;
}

// The escape that begins with the backslashes at `at`, undone; none when
// the bytes behind them are no escape this reading knows.
std::optional<ReadCharacter> read_escape(std::string_view text, std::size_t at) {
  const std::size_t letter = behind_backslashes(text, at);
  if (letter >= text.size()) return std::nullopt;
  switch (text[letter]) {
    case 'n': return ReadCharacter{'\n', letter + 1};
    case 'r': return ReadCharacter{'\r', letter + 1};
    case 't': return ReadCharacter{'\t', letter + 1};
    case 'f': return ReadCharacter{'\f', letter + 1};
    case '/': return ReadCharacter{'/', letter + 1};
    case '"': return ReadCharacter{'"', letter + 1};
    default: break;
  }
  if (auto braced = braced_escape(text, letter)) return braced;
  auto escaped = four_digit_escape(text, letter);
  if (!escaped || escaped->code_point < 0xD800 || escaped->code_point > 0xDBFF) return escaped;
  // A character beyond U+FFFF, written as two escaped halves.
  if (escaped->end >= text.size() || text[escaped->end] != '\\') return escaped;
  auto low = four_digit_escape(text, behind_backslashes(text, escaped->end));
  if (!low || low->code_point < 0xDC00 || low->code_point > 0xDFFF) return escaped;
  return ReadCharacter{0x10000 + ((escaped->code_point - 0xD800) << 10) + (low->code_point - 0xDC00), low->end};
}

// The character that the bytes at `at` stand for, an escape undone.
ReadCharacter read_character(std::string_view text, std::size_t at) {
  if (text[at] == '\\') {
    if (auto escape = read_escape(text, at)) return *escape;
    return ReadCharacter{U'\\', at + 1};
  }
  char32_t c = 0;
  if (!next_utf8_code_point(text, at, c)) c = kReplacementCharacter;
  return ReadCharacter{c, at};
}

// The end of the key when its characters follow one another from `at` on,
// white space between them passed over.
std::optional<std::size_t> split_key_end(std::string_view text, std::size_t at, const std::vector<char32_t>& key) {
  for (std::size_t matched = 0; matched < key.size();) {
    if (at >= text.size()) return std::nullopt;
    const ReadCharacter c = read_character(text, at);
    at = c.end;
    if (matched > 0 && is_unicode_white_space(c.code_point)) continue;
    if (c.code_point != key[matched]) return std::nullopt;
    ++matched;
  }
  return at;
}

// The text is read character by character, without a copy, so that a long
// text costs no memory beyond the spans found.
void add_split_spans(std::string_view text, const std::vector<char32_t>& key, std::vector<Span>& spans) {
  for (std::size_t at = 0; at < text.size();) {
    const ReadCharacter c = read_character(text, at);
    if (c.code_point == key.front()) {
      if (auto end = split_key_end(text, at, key)) {
        spans.push_back({at, *end});
        at = *end;
        continue;
      }
    }
    at = c.end;
  }
}

void add_plain_spans(std::string_view text, std::string_view key, std::vector<Span>& spans) {
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + key.size())) {
    spans.push_back({at, at + key.size()});
  }
}

// Where the keys stand in the text, in order, overlapping spans merged: a
// long key in every form, a short one only as it is.
std::vector<Span> key_spans(std::string_view text, const std::vector<SearchedKey>& keys) {
  std::vector<Span> spans;
  for (const SearchedKey& key : keys) {
    if (key.found_split()) {
      add_split_spans(text, key.characters, spans);
    } else {
      add_plain_spans(text, key.text, spans);
    }
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

std::string replace_spans(std::string_view text, const std::vector<Span>& spans) {
  std::string result;
  std::size_t copied = 0;
  for (const Span& span : spans) {
    result.append(text.substr(copied, span.begin - copied));
    result.append(kRedactedKeyText);
    copied = span.end;
  }
  result.append(text.substr(copied));
  return result;
}

// The words of a valid UTF-8 text, as byte ranges.
std::vector<Span> word_spans(std::string_view text) {
  std::vector<Span> words;
  for (std::string_view word : split_at_white_space(text)) {
    const auto begin = static_cast<std::size_t>(word.data() - text.data());
    words.push_back({begin, begin + word.size()});
  }
  return words;
}

// A valid UTF-8 text with every word that holds a remembered key replaced;
// a key that white space splits takes all its words into one replacement.
std::string hide_key_words(std::string_view text) {
  const std::vector<Span> keys = key_spans(text, keys_to_hide({}, StoredKeys::all));
  if (keys.empty()) return std::string(text);
  const std::vector<Span> words = word_spans(text);
  std::vector<Span> widened;
  for (const Span& key : keys) {
    // A key begins and ends with characters that are not white space, so
    // inside a word.
    Span span = key;
    for (const Span& word : words) {
      if (word.end > key.begin && word.begin < key.end) {
        span.begin = std::min(span.begin, word.begin);
        span.end = std::max(span.end, word.end);
      }
    }
    if (!widened.empty() && span.begin <= widened.back().end) {
      widened.back().end = std::max(widened.back().end, span.end);
    } else {
      widened.push_back(span);
    }
  }
  return replace_spans(text, widened);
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

// The first `limit` characters of a valid UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t limit) {
  std::size_t cut = 0;
  for (std::size_t characters = 0; cut < text.size() && characters < limit; ++characters) {
    char32_t ignored = 0;
    next_utf8_code_point(text, cut, ignored);
  }
  return text.substr(0, cut);
}

}  // namespace

void remember_secret(std::string value) {
  if (searched_key(value).characters.empty()) return;
  auto& secrets = known_secrets();
  std::lock_guard lock(secrets.mutex);
  for (const auto& known : secrets.values) {
    if (known == value) return;
  }
  secrets.values.push_back(std::move(value));
}

std::string hide_keys(std::string_view text, std::string_view key_in_use) {
  const std::vector<Span> spans = key_spans(text, keys_to_hide(key_in_use, StoredKeys::split_findable));
  if (spans.empty()) return std::string(text);
  return replace_spans(text, spans);
}

void hide_keys_in_json(JsonValue& value, std::string_view key_in_use) {
  if (value.is_string()) {
    value = hide_keys(value.get_ref<const std::string&>(), key_in_use);
  } else if (value.is_array()) {
    for (auto& element : value) hide_keys_in_json(element, key_in_use);
  } else if (value.is_object()) {
    JsonValue hidden = JsonValue::object();
    for (auto member = value.begin(); member != value.end(); ++member) {
      hide_keys_in_json(member.value(), key_in_use);
      hidden[hide_keys(member.key(), key_in_use)] = std::move(member.value());
    }
    value = std::move(hidden);
  }
}

std::string hide_secrets(std::string_view text) {
  const std::string shown = hide_key_words(decode_utf8_lossy(text));
  std::string result;
  std::size_t copied = 0;
  for (const Span& word : word_spans(shown)) {
    const std::string_view letters = std::string_view(shown).substr(word.begin, word.end - word.begin);
    if (!holds_key_shape(letters)) continue;
    result.append(shown, copied, word.begin - copied);
    result.append(kRedactedKeyText);
    copied = word.end;
  }
  result.append(shown, copied);
  return result;
}

std::string redact_secrets(std::string_view text) {
  const std::string shown = hide_key_words(decode_utf8_lossy(text));
  std::string result;
  for (std::string_view word : split_at_white_space(first_characters(shown, kMaxLogTextCharacters))) {
    if (!result.empty()) result.push_back(' ');
    result.append(holds_key_shape(word) ? kRedactedKeyText : word);
  }
  return result;
}

}  // namespace clipmora
