#include "speech/word_edge_trimming.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace clipmora {
namespace {

struct TrimCase {
  const char* name;
  std::string word;
  std::string trimmed;
};

// GoogleTest prints a failing parameter with this, so a failure shows the case name rather than
// raw bytes.
void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class WordEdgeTrimming : public ::testing::TestWithParam<TrimCase> {};

TEST_P(WordEdgeTrimming, RemovesEdgesAndLowerCases) { EXPECT_EQ(trim_word_edges(GetParam().word), GetParam().trimmed); }

// Names become test names, so each must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordEdgeTrimming,
    ::testing::Values(TrimCase{"empty", "", ""}, TrimCase{"only_punctuation", " ...!? \t", ""},
                      TrimCase{"symbols", "©®+", ""}, TrimCase{"trailing_punctuation", "Chào,", "chào"},
                      TrimCase{"question_mark", "không?", "không"}, TrimCase{"closing_quote", "“Xin”", "xin"},
                      TrimCase{"brackets", "(giá)", "giá"}, TrimCase{"inner_dots_stay", "T.P.H.C.M.", "t.p.h.c.m"},
                      TrimCase{"inner_hyphen_stays", "-e-mail-", "e-mail"},
                      TrimCase{"number_loses_percent", "50%", "50"}, TrimCase{"currency", "$199.000đ!", "199.000đ"},
                      TrimCase{"superscript_two", "m²", "m²"}, TrimCase{"roman_numeral", "Ⅰ", "ⅰ"},
                      TrimCase{"feminine_ordinal", "ª", "ª"}, TrimCase{"copyright_goes", "©Clipmora©", "clipmora"},
                      TrimCase{"d_with_stroke", "Đẹp", "đẹp"}, TrimCase{"dotted_capital_i", "İ", "i\u0307"},
                      TrimCase{"greek_final_sigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
                      TrimCase{"greek_sigma_inside", "\u03A3\u0391\u03A3.", "\u03C3\u03B1\u03C2"},
                      TrimCase{"inner_white_space_stays", "  Xin  Chào  ", "xin  chào"},
                      TrimCase{"vietnamese_capitals", "SẢN PHẨM", "sản phẩm"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipmora
