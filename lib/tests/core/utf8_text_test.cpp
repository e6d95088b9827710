#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/utf8_text.h"

namespace clipmora {
namespace {

TEST(Utf8Text, ValidUtf8) {
  struct Bytes {
    std::string text;
    bool valid;
  };
  const Bytes cases[] = {
      {"", true},
      {"plain ASCII that runs longer than eight bytes", true},
      {"Vi\xe1\xbb\x87t Nam \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf", true},
      {"\xc2\x80\xdf\xbf\xe0\xa0\x80", true},
      {"\x80", false},
      {"abcdefgh\xff", false},
      {"\xc0\x80", false},          // overlong
      {"\xe0\x80\x80", false},      // overlong
      {"\xf0\x80\x80\x80", false},  // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe1\xbb", false},          // cut short
      {"\xe1\x41\x87", false},      // not a continuation
  };
  for (const auto& bytes : cases) EXPECT_EQ(is_valid_utf8(bytes.text), bytes.valid) << bytes.text;
}

TEST(Utf8Text, WhiteSpaceOnlyFollowsTheUnicodeProperty) {
  struct Line {
    std::string text;
    bool blank;
  };
  const Line cases[] = {
      {"", true},
      {" \t\v\f\r\n", true},
      {"\xc2\xa0", true},          // U+00A0
      {"\xe3\x80\x80", true},      // U+3000
      {"\xc2\x85", true},          // U+0085
      {"\xe2\x80\xa8\xe2\x80\xa9", true},
      {"\xe1\x9a\x80\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\x9f", true},
      {"\xe2\x80\x8b", false},     // U+200B is not white space
      {"\xef\xbb\xbf", false},     // byte-order mark
      {" {}", false},
      {" \xff", false},
  };
  for (const auto& line : cases) EXPECT_EQ(is_unicode_white_space_only(line.text), line.blank) << line.text;
}

TEST(Utf8Text, SplitsAtEveryWhiteSpaceCharacterAndKeepsOnlyThePieces) {
  struct Split {
    std::string text;
    std::vector<std::string_view> pieces;
  };
  const Split cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"Giá chỉ 99k", {"Giá", "chỉ", "99k"}},
      {"  hai\t\tchữ  ", {"hai", "chữ"}},
      {"a\xc2\xa0" "b\xe3\x80\x80" "c\xe2\x80\xa8" "d", {"a", "b", "c", "d"}},  // U+00A0, U+3000, U+2028
      {"a\xe2\x80\x8b" "b", {"a\xe2\x80\x8b" "b"}},                      // U+200B is not white space
      {"x\xff y", {"x\xff", "y"}},                                       // a malformed byte stays in its piece
  };
  for (const auto& split : cases) EXPECT_EQ(split_at_white_space(split.text), split.pieces) << split.text;
}

TEST(Utf8Text, APrefixEndsAtTheEndOfACharacter) {
  struct Cut {
    std::string text;
    std::size_t bytes;
    std::string_view prefix;
  };
  const Cut cases[] = {
      {"", 0, ""},
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"Việt", 5, "Việ"},  // "ệ" is three bytes
      {"Việt", 4, "Vi"},
      {"Việt", 2, "Vi"},
      {"\xf0\x9f\x98\x80!", 3, ""},     // four bytes of one emoji
      {"\xf0\x9f\x98\x80!", 4, "\xf0\x9f\x98\x80"},
      {"a\xff\xfeb", 2, "a\xff"},           // a malformed byte counts as a character
  };
  for (const auto& cut : cases) EXPECT_EQ(utf8_prefix(cut.text, cut.bytes), cut.prefix) << cut.text << " " << cut.bytes;
}

}  // namespace
}  // namespace clipmora
