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

TEST(RedactSecretsTest, CollapsesWhiteSpaceAndHidesKeyShapedWords) {
  const std::string google21 = "AIza" + std::string(17, 'x');
  const std::vector<RedactionCase> cases = {
      {"  một\n\thai   ba \u00a0bốn\u3000 ", "một hai ba bốn"},
      {" \t\r\n\u2028 ", ""},
      {"key " + google21 + " end", "key " + kHidden + " end"},
      {"key " + google21.substr(0, 20), "key " + google21.substr(0, 20)},  // 20 bytes stay
      {"aiza" + std::string(17, 'x'), "aiza" + std::string(17, 'x')},     // prefix case matters
      {"key=" + google21, kHidden},                                         // behind a separator
      {"https://x/v1?key=" + google21 + "&alt=sse", kHidden},
      {"{\"x-api-key\":\"sk-ant-" + std::string(20, 'k') + "\"}", kHidden},
      {"\"" + google21.substr(0, 17) + "\",", "\"" + google21.substr(0, 17) + "\","},  // too short behind the quote
      {"task-" + std::string(30, 'a'), "task-" + std::string(30, 'a')},   // "sk-" inside a word
      {"ask-" + std::string(30, 'a'), "ask-" + std::string(30, 'a')},
      {"AQ." + std::string(18, 'k'), kHidden},
      {"AQ" + std::string(19, 'k'), "AQ" + std::string(19, 'k')},
      {"Bearer sk-proj-" + std::string(20, 'a'), "Bearer " + kHidden},
      {"xai-" + std::string(17, '0') + ",", kHidden},
      {"sk-short", "sk-short"},
      {"bad \xff byte", "bad \uFFFD byte"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(redact_secrets(text), expected) << text;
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
