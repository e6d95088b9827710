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

TEST(RedactSecretsTest, HidesEveryWordHoldingARememberedKey) {
  remember_secret("plainkey123");
  remember_secret("");
  EXPECT_EQ(redact_secrets("token=plainkey123; other plainkey12"), kHidden + " other plainkey12");
}

}  // namespace
}  // namespace clipmora::testing
