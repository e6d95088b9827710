/*
 * Turns a key-model pair and content parts into the pieces of one chat call for the provider's
 * wire family, and reads the reply back. chat_endpoint checks the API origin and builds the URL,
 * chat_headers and chat_request_body give the headers and JSON body, and extract_reply_text or
 * http_error_message turn the reply into text or a message. Every public function picks its branch
 * from provider_facts(...).family. The Gemini family carries the model in the URL path instead of
 * the body.
 */
#include "ai/chat_wire.h"

#include "ai/providers.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "formats/ai_reply.h"
#include "json/json_record.h"

namespace clipmora {
namespace {

// Used as the temperature of every family's request body. kClaudeMaxTokens is the max_tokens value
// of the Claude body, and kErrorTextCharacters caps the body text quoted in an HTTP error message.
constexpr double kTemperature = 0.2;
constexpr int kClaudeMaxTokens = 8192;
constexpr std::size_t kErrorTextCharacters = 2000;

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 address without its brackets
};

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

Result<Origin> parse_origin(std::string_view origin) {
  const std::size_t separator = origin.find("://");
  if (separator == std::string_view::npos || separator == 0) return fail("thiếu phần \"https://\"");
  Origin parsed{lower_ascii(origin.substr(0, separator)), ""};
  std::string_view rest = origin.substr(separator + 3);
  std::string_view host;
  // A bracketed IPv6 host runs to the first ']' and is stored without brackets, so "[::1]" later
  // matches the loopback list as "::1".
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return fail("thiếu dấu \"]\" sau địa chỉ IPv6");
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
  } else {
    const std::size_t end = rest.find_first_of(":/?#@");
    host = rest.substr(0, end);
    rest.remove_prefix(host.size());
  }
  if (host.empty()) return fail("thiếu tên máy chủ");
  if (rest.starts_with(':')) {
    const std::string_view port = rest.substr(1);
    // The five-digit limit keeps stoul within range before the 65535 check, and an empty port as
    // in "host:" fails too.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(port)) > 65535) {
      return fail("cổng không hợp lệ");
    }
    rest = {};
  }
  if (!rest.empty()) return fail("có phần thừa sau tên máy chủ");
  parsed.host = lower_ascii(host);
  return parsed;
}

// This is compared against the lowered host, so "LOCALHOST" also counts. Any other address does
// not.
bool is_loopback_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

// Every byte but the unreserved ones as %XX.
std::string percent_encoded_segment(std::string_view text) {
  // Each byte outside A-Z, a-z, 0-9 and "-._~" becomes %XX with upper-case digits. For example
  // "a/b c" becomes "a%2Fb%20c", so the model stays one path segment.
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kDigits[byte >> 4]);
      encoded.push_back(kDigits[byte & 0x0F]);
    }
  }
  return encoded;
}

// The texts of the objects with a string `text` in `items`, joined by line
// feeds; none when the list is missing or holds no text worth having.
std::optional<std::string> joined_texts(const JsonValue* items) {
  if (items == nullptr || !items->is_array()) return std::nullopt;
  std::string joined;
  bool first = true;
  for (const auto& item : *items) {
    // Non-object items and items without a string text are skipped, so
    // [{"text":"a"},{"x":1},{"text":"b"}] gives "a\nb". A join of only white space counts as no
    // text.
    if (!item.is_object()) continue;
    const auto text = item.find("text");
    if (text == item.end() || !text->is_string()) continue;
    if (!first) joined.push_back('\n');
    joined.append(text->get_ref<const std::string&>());
    first = false;
  }
  if (trim_white_space(joined).empty()) return std::nullopt;
  return joined;
}

const JsonValue* member(const JsonValue& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

Result<std::string> gemini_reply_text(std::string_view body) {
  auto value = read_json_text<JsonValue>(body);
  if (!value) return fail(fill_message("Phản hồi Gemini không đúng hợp đồng: {}", {value.error()}));
  // Only the first candidate's content.parts is read. A missing or empty candidates list ends in
  // the no-data failure, not the contract failure.
  const JsonValue* candidates = member(*value, "candidates");
  const JsonValue* parts = nullptr;
  if (candidates && candidates->is_array() && !candidates->empty()) {
    if (const JsonValue* content = member(candidates->front(), "content")) parts = member(*content, "parts");
  }
  auto text = joined_texts(parts);
  if (!text) return fail("Gemini không trả về dữ liệu dựng.");
  return std::move(*text);
}

Result<std::string> claude_reply_text(std::string_view body) {
  auto value = read_json_text<JsonValue>(body);
  if (!value) return fail(fill_message("Phản hồi Claude không đúng hợp đồng: {}", {value.error()}));
  auto text = joined_texts(member(*value, "content"));
  if (!text) return fail("Claude không trả về dữ liệu dựng.");
  return std::move(*text);
}

Result<std::string> openai_reply_text(std::string_view body) {
  // The body is read through the typed ChatResponse record, and only the first choice's message
  // content is returned, without the blank-text check of the other two families.
  auto reply = read_json_text<ChatResponse>(body);
  if (!reply) return fail(fill_message("Phản hồi trí tuệ nhân tạo không đúng hợp đồng: {}", {reply.error()}));
  if (reply->choices.empty()) return fail("Phản hồi trí tuệ nhân tạo không có dữ liệu dựng.");
  return std::move(reply->choices.front().message.content);
}

JsonValue user_message(JsonValue content) { return {{"role", "user"}, {"content", std::move(content)}}; }

}  // namespace

Result<std::string> chat_endpoint(std::string_view origin, ProviderId provider, std::string_view model) {
  auto parsed = parse_origin(origin);
  if (!parsed) return fail(fill_message("Địa chỉ cổng trí tuệ nhân tạo không hợp lệ: {}", {parsed.error()}));
  // Plain http passes only together with a loopback host, so over http the key header can only go
  // to this machine.
  const bool secure = parsed->scheme == "https";
  if (!secure && !(parsed->scheme == "http" && is_loopback_host(parsed->host))) {
    return fail("Cổng trí tuệ nhân tạo từ xa bắt buộc dùng HTTPS.");
  }
  const ProviderFacts& facts = provider_facts(provider);
  const std::string path = facts.family == WireFamily::gemini
                               ? fill_message(facts.chat_path, {percent_encoded_segment(model)})
                               : std::string(facts.chat_path);
  // The origin is used as given, not in its lowered form, followed by the family's chat path.
  return std::string(origin) + path;
}

std::vector<HttpHeader> chat_headers(const KeyModelPair& pair) {
  std::vector<HttpHeader> headers;
  // The key goes in the family's own header. Content-Type is added after the switch for every
  // family.
  switch (provider_facts(pair.provider).family) {
    case WireFamily::gemini:
      headers.push_back({"x-goog-api-key", pair.api_key});
      break;
    case WireFamily::claude:
      headers.push_back({"x-api-key", pair.api_key});
      headers.push_back({"anthropic-version", "2023-06-01"});
      break;
    case WireFamily::openai_compatible:
      headers.push_back({"Authorization", "Bearer " + pair.api_key});
      break;
  }
  headers.push_back({"Content-Type", "application/json"});
  return headers;
}

JsonValue chat_request_body(const KeyModelPair& pair, const ContentParts& parts, bool json_mode,
                            bool inline_text_files) {
  // The Gemini body carries no model, because chat_endpoint puts it in the URL. The Claude body
  // has no JSON-reply setting, so json_mode has no effect there.
  switch (provider_facts(pair.provider).family) {
    case WireFamily::gemini: {
      JsonValue config = {{"temperature", kTemperature}};
      if (json_mode) config["responseMimeType"] = "application/json";
      return {{"contents", JsonValue::array({{{"role", "user"}, {"parts", to_gemini_parts(parts)}}})},
              {"generationConfig", std::move(config)}};
    }
    case WireFamily::claude:
      return {{"model", pair.model},
              {"max_tokens", kClaudeMaxTokens},
              {"temperature", kTemperature},
              {"messages", JsonValue::array({user_message(to_claude_content_blocks(parts))})}};
    case WireFamily::openai_compatible:
      break;
  }
  JsonValue body = {{"model", pair.model},
                    {"temperature", kTemperature},
                    {"messages", JsonValue::array({user_message(to_openai_content(parts, inline_text_files))})}};
  // Only the OpenAI-compatible branch reaches this line, and it asks for a JSON object through
  // response_format.
  if (json_mode) body["response_format"] = {{"type", "json_object"}};
  return body;
}

Result<std::string> extract_reply_text(ProviderId provider, std::string_view body) {
  switch (provider_facts(provider).family) {
    case WireFamily::gemini:
      return gemini_reply_text(body);
    case WireFamily::claude:
      return claude_reply_text(body);
    case WireFamily::openai_compatible:
      break;
  }
  return openai_reply_text(body);
}

std::string http_error_message(long status, std::string_view body) {
  // The body is decoded lossily and trimmed before the cut. An empty or all-white-space body
  // leaves cut at 0, so the message carries the status alone.
  const std::string text = decode_utf8_lossy(body);
  const std::string_view trimmed = trim_white_space(text);
  std::size_t cut = 0;
  // cut is a byte offset, advanced by next_utf8_code_point at most kErrorTextCharacters times, and
  // substr keeps that many bytes.
  for (std::size_t characters = 0; cut < trimmed.size() && characters < kErrorTextCharacters; ++characters) {
    char32_t ignored = 0;
    next_utf8_code_point(trimmed, cut, ignored);
  }
  const std::string code = std::to_string(status);
  if (cut == 0) return fill_message("Cổng trí tuệ nhân tạo trả về lỗi HTTP {}.", {code});
  return fill_message("Cổng trí tuệ nhân tạo trả về lỗi HTTP {}: {}", {code, trimmed.substr(0, cut)});
}

}  // namespace clipmora
