// Redaction of keys in log texts.

#include <gtest/gtest.h>

#include "storage/secret_redaction.h"

namespace clipmora::testing {
namespace {

const std::string kHidden = "[đã ẩn khóa]";

struct RedactionCase {
  std::string text;
  std::string expected;
};

TEST(RedactSecretsTest, CollapsesWhiteSpaceAndHidesTheWordsThatBeginWithAGoogleKeyPrefix) {
  const std::string google21 = "AIza" + std::string(17, 'x');
  const std::vector<RedactionCase> cases = {
      {"  một\n\thai   ba \u00a0bốn\u3000 ", "một hai ba bốn"},
      {" \t\r\n\u2028 ", ""},
      {"key " + google21 + " end", "key " + kHidden + " end"},
      {"key " + google21.substr(0, 20), "key " + google21.substr(0, 20)},  // 20 bytes stay
      {"aiza" + std::string(17, 'x'), "aiza" + std::string(17, 'x')},     // prefix case matters
      {"key=" + google21, "key=" + google21},  // behind other characters only a key's full length counts
      {"AQ." + std::string(18, 'k'), kHidden},
      {"AQ" + std::string(19, 'k'), "AQ" + std::string(19, 'k')},
      {"bad \xff byte", "bad \uFFFD byte"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(redact_secrets(text), expected) << text;
}

// Real-looking keys of every provider, wherever they stand in a word, and the
// ordinary Vietnamese words, slugs and paths that look a little like them.
TEST(RedactSecretsTest, HidesKeysByTheirShapeWhereverTheyStartAndKeepsOrdinaryWords) {
  const std::string google = "AIzaSyD3xQ9vL0pR7tK2mN8bW4cF6hJ1gE5aZuY";  // 39 characters
  const std::string google_oauth = "AQ.Ab8RN6LmZ2pQx7Vt4Kc9Ws1Yh3Jd5Fg0Bn6Mq8Er2Tu";
  const std::string openai = "sk-proj-4fH8kL2mQ9xR7tV1wZ3yB6nC0dE5gJ";
  const std::string anthropic = "sk-ant-api03-Xy7Qw2Er9Tz4Ui1Op6As3Df8Gh5Jk0Lz";
  const std::string deepseek = "sk-3f9a1c7e2b8d4f6a0c5e9b1d7f3a2c8e";  // lower-case hexadecimal
  const std::string grok = "xai-Q8wE2rT9yU4iO1pA6sD3fG7hJ0kL5zX2cV9bN";
  const std::vector<std::string> hidden = {
      google,
      "next=%2Fcb%3Fkey%3D" + google,
      "Authorization:%20Bearer%20" + openai,
      "{\\u0022" + google + "\\u0022}",  // an escaped quote, as a JSON text shows it
      "\\n" + google,                       // a literal backslash-n before it
      "1" + google,
      "\"" + google + "\",",
      "https://x/v1?key=" + google + "&alt=sse",
      google_oauth,
      "token=" + google_oauth,
      openai,
      "Bearer:" + openai,
      "{\"x-api-key\":\"" + anthropic + "\"}",
      deepseek,
      "key=" + deepseek,
      grok,
      "Authorization:%20Bearer%20" + grok,
  };
  for (const auto& text : hidden) EXPECT_EQ(redact_secrets(text), kHidden) << text;

  const std::vector<std::string> kept = {
      "Mở dự án xai-thu-may-say-toc-2024",
      "/video/xai-thu-san-pham-moi-nhat.mp4",
      "quay_sk-ii-duong-da-ban-dem.mp4",
      "Đã xóa dự án sk-ii-review-2024-thang-12.",
      "task-abcdefghijklmnopqrstuvwxyzabcd",  // a long run without a digit
      "sk-short",
      "xai-1234",
      "AIzaSy-ngan",
      "https://example.com/AIza/video.mp4",
  };
  for (const auto& text : kept) EXPECT_EQ(redact_secrets(text), text);
}

TEST(RedactSecretsTest, KeepsTheFirstFourThousandCharactersBeforeSplitting) {
  std::string text = std::string(3990, 'a') + " " + "AIza" + std::string(30, 'z');
  std::string redacted = redact_secrets(text);
  // The key is cut to 9 characters by the limit, too short to count as a key.
  EXPECT_EQ(redacted, std::string(3990, 'a') + " AIzazzzzz");

  std::string vietnamese;
  for (int i = 0; i < 5000; ++i) vietnamese += "ệ";
  EXPECT_EQ(redact_secrets(vietnamese).size(), 4000u * std::string("ệ").size());
}

// A stored key in every form a reply or a reading message may give it.
TEST(HideKeysTest, FindsAKeyInTheClearEscapedAndSplitAndLeavesEverythingElse) {
  const std::string key = "QvZ8-Luu0Tru-77f1c2d9e0";  // no shape of a provider's key
  remember_secret(key);
  const std::string first = key.substr(0, 11);
  const std::string rest = key.substr(11);
  const std::vector<RedactionCase> cases = {
      {"khóa " + key + " hỏng", "khóa " + kHidden + " hỏng"},
      {first + "\\n" + rest, kHidden},                   // an escaped line break, as a JSON text shows it
      {first + "\r\n  " + rest + ".", kHidden + "."},    // a line break and white space, as decoded
      {"\"" + first + "\n" + rest + "\"", "\"" + kHidden + "\""},
      {"[" + first + "\\\\n" + rest + "]", "[" + kHidden + "]"},  // escaped twice
      {R"(\u0051\u0076Z8-Luu0Tru-77f1c2d9e0)", kHidden},
      {R"(\\u0051vZ8-Luu0Tru-77f1c2d9\\u0065\\u0030)", kHidden},
      {R"(\u{51}vZ8-Luu0Tru-77f1c2d9e0)", kHidden},  // the debug form of a reading message
      {R"(\u0051\u0056Z8-Luu0Tru-77f1c2d9e0)", R"(\u0051\u0056Z8-Luu0Tru-77f1c2d9e0)"},  // "V" is not "v"
      {first + "-" + rest, first + "-" + rest},  // split by anything else, it is another text
      {key.substr(1), key.substr(1)},
      {"a\xff" "b  c", "a\xff" "b  c"},  // every other byte stays as it was
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(hide_keys(text), expected) << text;

  // The key in use need not be remembered.
  EXPECT_EQ(hide_keys("Bearer chua-luu-khoa-12345", "chua-luu-khoa-12345"), "Bearer " + kHidden);
  EXPECT_EQ(hide_keys("chua-luu-khoa-12345"), "chua-luu-khoa-12345");
}

// Under 16 characters a split or escaped key would be found in ordinary
// words ("ok" in "tạo không"): the key in use is hidden only as it is, a
// stored one is left to the logs.
TEST(HideKeysTest, AShortKeyIsHiddenOnlyAsItIs) {
  remember_secret("qz");
  EXPECT_EQ(hide_keys("qz, q z, q\nz, \\u0071z"), "qz, q z, q\nz, \\u0071z");
  EXPECT_EQ(hide_keys("khoa-15-ky-tu-x, khoa-15-ky-\ntu-x", "khoa-15-ky-tu-x"), kHidden + ", khoa-15-ky-\ntu-x");
}

TEST(HideKeysTest, HidesAKeyInTheStringsAJsonValueDecodesTo) {
  const std::string key = "QvZ8-TrongJson-5c3e9a1b77";
  remember_secret(key);
  JsonValue value = JsonValue::parse(R"({"error":{"message":"khóa \u0051vZ8-TrongJ\nson-5c3e9a1b77 sai",)"
                                     R"("QvZ8-TrongJson-5c3e9a1b77":[1,"QvZ8-TrongJson-5c3e9a1b77"]}})");
  hide_keys_in_json(value, "");
  EXPECT_EQ(value, JsonValue::parse(R"({"error":{"message":"khóa [đã ẩn khóa] sai","[đã ẩn khóa]":[1,"[đã ẩn khóa]"]}})"));
}

// Logs and messages hide the whole word around a stored key, also one that
// a line break splits.
TEST(RedactSecretsTest, HidesAStoredKeySplitAcrossLinesAndKeepsTheLayoutOfAMessage) {
  const std::string key = "QvZ8-NhatKy-0a9b8c7d6e";
  remember_secret(key);
  const std::string split = key.substr(0, 10) + "\n" + key.substr(10);
  EXPECT_EQ(redact_secrets("Khóa " + split + " bị từ chối"), "Khóa " + kHidden + " bị từ chối");
  EXPECT_EQ(redact_secrets("lý do: \"" + key.substr(0, 10) + "\\n" + key.substr(10) + "\","),
            "lý do: " + kHidden);

  const std::vector<RedactionCase> messages = {
      {"invalid type: string \"" + key + "\", expected a sequence", "invalid type: string " + kHidden +
                                                                         " expected a sequence"},
      {"string \"sk-proj-4fH8kL2mQ9xR7tV1wZ3yB6nC0dE5gJ\",  expected", "string " + kHidden + "  expected"},
      {"a  b\tc\n", "a  b\tc\n"},
      {"bad \xff byte", "bad \uFFFD byte"},
  };
  for (const auto& [text, expected] : messages) EXPECT_EQ(hide_secrets(text), expected) << text;
}

TEST(RedactSecretsTest, HidesEveryWordHoldingARememberedKey) {
  remember_secret("plainkey123");
  remember_secret("");
  EXPECT_EQ(redact_secrets("token=plainkey123; other plainkey12"), kHidden + " other plainkey12");
}

}  // namespace
}  // namespace clipmora::testing
