/*
 * Checks that encode_base64 produces the standard alphabet, "=" padding for one or two leftover
 * bytes, and no line breaks.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace clipmora {
namespace {

TEST(Base64, EncodesTheRfcTestVectorsWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(encode_base64(bytes), text) << bytes;
}

TEST(Base64, UsesTheStandardAlphabetForEveryByteAndNoLineBreaks) {
  EXPECT_EQ(encode_base64(std::string("\xfb\xff\xbf\x00", 4)), "+/+/AA==");
  // 120 bytes make 40 groups of three, giving 160 characters with no padding; every one is "/",
  // with no line break anywhere in the output.
  EXPECT_EQ(encode_base64(std::string(120, '\xff')), std::string(160, '/'));
}

}  // namespace
}  // namespace clipmora
