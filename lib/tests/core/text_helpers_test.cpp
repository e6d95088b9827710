#include "core/utf8_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/utf8_text.h"

namespace clipmora {
namespace {

struct LossyCase {
  const char* name;
  std::string bytes;
  std::string text;
};

void PrintTo(const LossyCase& c, std::ostream* out) { *out << c.name; }

class LossyDecoding : public ::testing::TestWithParam<LossyCase> {};

TEST_P(LossyDecoding, ReplacesEachMaximalIllFormedSubpartOnce) {
  EXPECT_EQ(decode_utf8_lossy(GetParam().bytes), GetParam().text);
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().bytes == GetParam().text);
}

const std::string kReplacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, LossyDecoding,
    ::testing::Values(LossyCase{"empty", "", ""}, LossyCase{"vietnamese", "Xin chào bạn", "Xin chào bạn"},
                      LossyCase{"four_byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      LossyCase{"lone_continuation", "a\x80z", "a" + kReplacement + "z"},
                      LossyCase{"truncated_three_byte", "\xE1\xBA", kReplacement},
                      LossyCase{"truncated_then_ascii",
                                "\xF0\x9F\x98"
                                "A",
                                kReplacement + "A"},
                      LossyCase{"overlong", "\xC0\xAF", kReplacement + kReplacement},
                      LossyCase{"surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
                      LossyCase{"above_unicode", "\xF4\x90\x80\x80",
                                kReplacement + kReplacement + kReplacement + kReplacement},
                      LossyCase{"invalid_lead",
                                "\xFF"
                                "b",
                                kReplacement + "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space(" \t\n xin  chào \r\n"), "xin  chào");
  EXPECT_EQ(trim_white_space("\u00A0\u3000bạn\u2028\u202F"), "bạn");
  EXPECT_EQ(trim_white_space(" \u0085 \u1680 "), "");
  EXPECT_EQ(trim_white_space(""), "");
  // A zero-width space is not white space.
  EXPECT_EQ(trim_white_space("\u200Bx\u200B"), "\u200Bx\u200B");
}

TEST(WhiteSpace, CountsVisibleCharactersOverAllTexts) {
  EXPECT_EQ(count_non_space_chars({}), 0u);
  EXPECT_EQ(count_non_space_chars({"Xin chào", " bạn\u00A0"}), 10u);
  EXPECT_EQ(count_non_space_chars({"\u2000\u200A\u205F", "\t"}), 0u);
  EXPECT_EQ(count_non_space_chars({"\xEF\xBF\xBD\u200B"}), 2u);
}

}  // namespace
}  // namespace clipmora
