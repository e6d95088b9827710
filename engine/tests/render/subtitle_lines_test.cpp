// Spoken words gathered into caption groups, timed, split into lines and
// coloured word by word.

#include "render/subtitle_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/support/render_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;

MappedSegment cut_of(const std::vector<SpokenWord>& words, std::uint64_t duration_ms = 5000,
                     std::uint64_t output_start_ms = 0) {
  MappedSegment segment{output_start_ms, duration_ms, {}};
  for (const auto& word : words) segment.words.push_back({word.text, word.start_ms, word.end_ms});
  return segment;
}

// An event's words without their tags, lines joined by " | ".
std::string plain(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      i = text.find('}', i);
    } else if (text.compare(i, 2, "\\N") == 0) {
      out += " | ";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct ShownGroup {
  std::string text;
  std::uint64_t start_ms;
  std::uint64_t end_ms;
  bool operator==(const ShownGroup&) const = default;
};

// Each caption group once, with its display time: runs of events of the same
// words.
std::vector<ShownGroup> groups(const std::vector<CaptionEntry>& entries) {
  std::vector<ShownGroup> out;
  for (const auto& entry : entries) {
    const std::string text = plain(entry.text);
    if (!out.empty() && out.back().text == text && out.back().end_ms == entry.start_ms) {
      out.back().end_ms = entry.end_ms;
    } else {
      out.push_back({text, entry.start_ms, entry.end_ms});
    }
  }
  return out;
}

// The words of each group of one cut, on one line.
std::vector<std::string> group_texts(const std::vector<SpokenWord>& words, const std::vector<KeywordPhrase>& phrases = {}) {
  std::vector<std::string> out;
  for (const auto& shown : groups(build_subtitle_events({cut_of(words)}, phrases, 1920))) {
    std::string text = shown.text;
    if (const auto line_break = text.find(" | "); line_break != std::string::npos) text.replace(line_break, 3, " ");
    out.push_back(text);
  }
  return out;
}

// Words of two letters, 150 ms each, 50 ms apart; the last one as given.
std::vector<SpokenWord> quick_words(int count, const std::string& last) {
  std::vector<SpokenWord> words;
  for (int i = 0; i < count; ++i) {
    words.push_back({i + 1 == count ? last : "ab", static_cast<std::uint64_t>(200 * i), static_cast<std::uint64_t>(200 * i + 150)});
  }
  return words;
}

TEST(SubtitleLinesTest, GroupsBreakAtPausesAndPunctuation) {
  const struct {
    const char* name;
    std::vector<SpokenWord> words;
    std::vector<std::string> groups;
  } cases[] = {
      {"a pause of 300 ms", {{"một", 0, 200}, {"hai", 500, 700}}, {"một", "hai"}},
      {"a pause of 299 ms", {{"một", 0, 200}, {"hai", 499, 700}}, {"một hai"}},
      {"a sentence end", {{"Vâng.", 0, 200}, {"Mua", 250, 400}}, {"Vâng.", "Mua"}},
      {"an ellipsis", {{"rồi…", 0, 200}, {"Mua", 250, 400}}, {"rồi…", "Mua"}},
      {"a comma after two words", {{"một", 0, 200}, {"hai,", 250, 400}, {"ba", 450, 600}}, {"một hai, ba"}},
      {"a comma after three words",
       {{"một", 0, 200}, {"hai", 250, 400}, {"ba;", 450, 600}, {"bốn", 650, 800}},
       {"một hai ba;", "bốn"}},
  };
  for (const auto& c : cases) EXPECT_EQ(group_texts(c.words), c.groups) << c.name;
}

TEST(SubtitleLinesTest, GroupsStayWithinTheirLimitsUnlessAClosingWordStretchesThem) {
  EXPECT_EQ(group_texts(quick_words(9, "ab")), (std::vector<std::string>{"ab ab ab ab ab ab ab ab", "ab"}));
  EXPECT_EQ(group_texts(quick_words(9, "ab.")), (std::vector<std::string>{"ab ab ab ab ab ab ab ab ab."}));
  EXPECT_EQ(group_texts(quick_words(10, "ab.")), (std::vector<std::string>{"ab ab ab ab ab ab ab ab", "ab ab."}));

  // 35 characters with the spaces between words is over; 34 is not.
  EXPECT_EQ(group_texts({{"xxxxxxxxxx", 0, 100}, {"yyyyyyyyyy", 150, 250}, {"zzzzzzzzzzzzz", 300, 400}}),
            (std::vector<std::string>{"xxxxxxxxxx yyyyyyyyyy", "zzzzzzzzzzzzz"}));
  EXPECT_EQ(group_texts({{"xxxxxxxxxx", 0, 100}, {"yyyyyyyyyy", 150, 250}, {"zzzzzzzzzzzz", 300, 400}}),
            (std::vector<std::string>{"xxxxxxxxxx yyyyyyyyyy zzzzzzzzzzzz"}));

  // More than 2.6 s from the group's first word to the end of the new one.
  std::vector<SpokenWord> slow;
  for (int i = 0; i < 8; ++i) slow.push_back({"từ", static_cast<std::uint64_t>(400 * i), static_cast<std::uint64_t>(400 * i + 300)});
  EXPECT_EQ(group_texts(slow), (std::vector<std::string>{"từ từ từ từ từ từ", "từ từ"}));
  slow[6].text = "từ,";
  EXPECT_EQ(group_texts(slow), (std::vector<std::string>{"từ từ từ từ từ từ từ,", "từ"}));
}

TEST(SubtitleLinesTest, AKeywordPhraseIsNeverSplitByALimitButIsByAPause) {
  const std::vector<KeywordPhrase> phrases = {{"giá", "sốc"}};
  std::vector<SpokenWord> words = quick_words(7, "ab");
  words.push_back({"giá", 1400, 1550});
  words.push_back({"sốc", 1600, 1750});
  EXPECT_EQ(group_texts(words, phrases), (std::vector<std::string>{"ab ab ab ab ab ab ab", "GIÁ SỐC"}));
  EXPECT_EQ(group_texts(words), (std::vector<std::string>{"ab ab ab ab ab ab ab giá", "sốc"}));

  words.back() = {"sốc", 1950, 2100};  // 400 ms after "giá": coloured in neither group
  EXPECT_EQ(group_texts(words, phrases), (std::vector<std::string>{"ab ab ab ab ab ab ab", "giá", "sốc"}));
}

TEST(SubtitleLinesTest, EveryWordSpanIsOneEventWithTheSpokenWordInGold) {
  const auto entries = build_subtitle_events(
      {cut_of({{"giá", 0, 300}, {"chỉ", 300, 600}, {"99k", 600, 900}}, 5000, 10'000)}, {{"99k"}}, 1920);
  EXPECT_THAT(entries,
              ElementsAre(CaptionEntry{10'000, 10'300, "{\\1c&H00E1FF&}giá{\\r} chỉ {\\3c&H2A2AE0&\\bord13}99K{\\r}"},
                          CaptionEntry{10'300, 10'600, "giá {\\1c&H00E1FF&}chỉ{\\r} {\\3c&H2A2AE0&\\bord13}99K{\\r}"},
                          CaptionEntry{10'600, 11'150, "giá chỉ {\\3c&H2A2AE0&\\bord13\\1c&H00E1FF&}99K{\\r}"}));
  // The keyword outline follows the frame height, never thinner than 2.
  EXPECT_EQ(build_subtitle_events({cut_of({{"99k", 0, 300}})}, {{"99k"}}, 240).at(0).text,
            "{\\3c&H2A2AE0&\\bord2\\1c&H00E1FF&}99K{\\r}");
}

TEST(SubtitleLinesTest, WordsAreDrawnAsWritten) {
  EXPECT_EQ(build_subtitle_events({cut_of({{"C:\\", 0, 300}, {"{\\b1}", 300, 600}})}, {}, 1920).at(0).text,
            "{\\1c&H00E1FF&}C:\\\u2060{\\r} \\{\\\u2060b1\\}");
}

TEST(SubtitleLinesTest, LongGroupsGoOnTwoBalancedLinesNeverInsideAKeywordPhrase) {
  const auto text_of = [](const std::vector<SpokenWord>& words, const std::vector<KeywordPhrase>& phrases = {}) {
    return groups(build_subtitle_events({cut_of(words)}, phrases, 1920)).at(0).text;
  };
  // Characters plus one per word: 4 + 4 + 5 + 4 = 17.
  EXPECT_EQ(text_of({{"Hôm", 0, 100}, {"nay", 150, 250}, {"mình", 300, 400}, {"bán", 450, 550}}), "Hôm nay | mình bán");
  EXPECT_EQ(text_of({{"Hôm", 0, 100}, {"nay", 150, 250}, {"mình", 300, 400}, {"ba", 450, 550}}), "Hôm nay mình ba");
  EXPECT_EQ(text_of({{"Siêuuuuuuuuuuuuuuuuuuuuu", 0, 500}}), "Siêuuuuuuuuuuuuuuuuuuuuu");
  // 4 + 3 + 5 + 4 + 4 = 20: "giá" is the best start, unless it continues a phrase.
  const std::vector<SpokenWord> words = {{"mua", 0, 100}, {"áo", 150, 250}, {"thun", 300, 400}, {"giá", 450, 550}, {"sốc", 600, 700}};
  EXPECT_EQ(text_of(words), "mua áo thun | giá sốc");
  EXPECT_EQ(text_of(words, {{"thun", "giá"}}), "mua áo | THUN GIÁ sốc");
}

TEST(SubtitleLinesTest, GroupsAreShownUntilTheNextOneOrBriefly) {
  const struct {
    const char* name;
    std::vector<SpokenWord> words;
    std::vector<ShownGroup> shown;
  } cases[] = {
      {"up to the next group after a silence of 500 ms",
       {{"một", 0, 200}, {"hai", 700, 900}},
       {{"một", 0, 700}, {"hai", 700, 1300}}},
      {"briefly after a silence of 501 ms, but at least 600 ms",
       {{"một", 0, 200}, {"hai", 701, 900}},
       {{"một", 0, 600}, {"hai", 701, 1301}}},
      {"never into the next group", {{"một", 0, 100}, {"hai", 400, 600}}, {{"một", 0, 400}, {"hai", 400, 1000}}},
      {"never past the end of the cut", {{"một", 0, 200}, {"hai", 4700, 4900}}, {{"một", 0, 600}, {"hai", 4700, 5000}}},
      {"a group squeezed below 80 ms is dropped", {{"một", 0, 200}, {"hai", 4921, 4990}}, {{"một", 0, 600}}},
      {"80 ms are shown", {{"một", 0, 200}, {"hai", 4920, 4990}}, {{"một", 0, 600}, {"hai", 4920, 5000}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(groups(build_subtitle_events({cut_of(c.words)}, {}, 1920)), c.shown) << c.name;
  }
}

TEST(SubtitleLinesTest, AWordSpokenForLessThanTwentyMillisecondsFallsToTheNextSpan) {
  const auto entries = build_subtitle_events({cut_of({{"a", 0, 10}, {"b", 15, 300}, {"c", 300, 600}})}, {}, 1920);
  EXPECT_THAT(entries, ElementsAre(CaptionEntry{0, 300, "a {\\1c&H00E1FF&}b{\\r} c"},
                                   CaptionEntry{300, 850, "a b {\\1c&H00E1FF&}c{\\r}"}));
}

TEST(SubtitleLinesTest, CutsWithoutWordsGiveNoEvents) {
  EXPECT_THAT(build_subtitle_events({}, {}, 1920), ElementsAre());
  EXPECT_THAT(build_subtitle_events({cut_of({}), cut_of({})}, {{"giá"}}, 1920), ElementsAre());
}

}  // namespace
}  // namespace clipmora::testing
