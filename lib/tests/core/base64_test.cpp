// Base64 in the standard alphabet with padding.

#include "core/base64.h"

#include <gtest/gtest.h>

namespace clipmora {
namespace {

// Each pair is checked both ways. For example, "f" is one byte, so it becomes two characters, and
// "==" pads out the four-character group.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(encode_base64(bytes), text);
    EXPECT_EQ(decode_base64(text), bytes) << text;
  }
}

// Each of these texts is refused: missing padding, leftover bits that are not zero ("Zh==",
// "Zm9="), stray padding or whitespace, the URL-safe alphabet, or data after padding.
TEST(Base64, RefusesWhatIsNotCanonical) {
  for (const char* text : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "====", "Zm9v\n", "Zm 9", "Zm9v====", "Zg==Zg==",
                           "Zm-_", "Zm9v="}) {
    EXPECT_EQ(decode_base64(text), std::nullopt) << text;
  }
}

TEST(Base64, ATrimmedTextMayEndInALineBreakButNotHoldOne) {
  const struct {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"Zm9vYg==\n", "foob"},
      {"Zm9vYg==\r\n", "foob"},
      {" \tZm9vYg== ", "foob"},
      {"Zm9v\nYg==", std::nullopt},
      {"Zm9vYg", std::nullopt},
      {"", ""},
      {"\xff\xfe", std::nullopt},  // not UTF-8: replacement characters, no Base64
  };
  // Surrounding whitespace, including a final CRLF, is trimmed, but a line break inside the text
  // is refused, and an empty text decodes to empty bytes.
  for (const auto& c : cases) EXPECT_EQ(decode_trimmed_base64(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace clipmora
