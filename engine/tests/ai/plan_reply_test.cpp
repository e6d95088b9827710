// The model's edit-planning answer turned into a checked edit plan: the cuts
// the engine derives from the speech, the sections, hooks and keywords tied
// to the sentences, and the answers that are refused.

#include "ai/plan_reply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Exercises the steps that turn a model's edit-planning answer into a checked plan. plan_cuts
// derives kept ranges from sentence timings, resolve_plan_video_reference maps a video name to a
// source, and find_hook_phrase finds the time a phrase is spoken. parse_ai_plan_reply combines
// these: from the raw reply text, the analysed sources and a silence flag, it returns a plan whose
// cuts come from the speech and whose sections, hooks and keywords are tied to sentence times, or
// else an error message. Spoken words build sentences, sentences build videos, and cuts are
// compared as "start-end" strings.
struct Spoken {
  std::string text;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};

// A sentence whose recognised words are the given ones; its text is theirs
// joined by spaces unless another is given.
TranscriptSegment sentence(std::uint64_t id, const std::vector<Spoken>& words, std::string text = "") {
  TranscriptSegment segment;
  segment.id = id;
  // A sentence with no words gets times 0 to 0.
  segment.start_ms = words.empty() ? 0 : words.front().start_ms;
  segment.end_ms = words.empty() ? 0 : words.back().end_ms;
  // Every word gets confidence 0.9.
  for (const auto& word : words) segment.words.push_back(TranscriptWord{word.start_ms, word.end_ms, word.text, 0.9});
  if (text.empty()) {
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word.text;
  }
  segment.text = text;
  return segment;
}

AnalyzedSource video(std::string id, std::string name, std::uint64_t duration_ms,
                     std::vector<TranscriptSegment> sentences) {
  // The fixture source is built without words, then its duration and sentences are replaced.
  AnalyzedSource analyzed = sample_analyzed_source(std::move(id), std::move(name), {});
  analyzed.source.duration_ms = duration_ms;
  analyzed.analysis.transcript.segments = std::move(sentences);
  return analyzed;
}

std::vector<std::string> cut_texts(const std::vector<EditSegment>& cuts) {
  std::vector<std::string> texts;
  for (const auto& cut : cuts) texts.push_back(std::to_string(cut.start_ms) + "-" + std::to_string(cut.end_ms));
  return texts;
}

TEST(PlanCuts, KeepAllSpeechAndTrimOnlyLongSilences) {
  struct Case {
    std::vector<Spoken> words;  // one sentence per word
    std::uint64_t duration_ms;
    bool remove_silence;
    std::vector<std::string> cuts;
  };
  // Speech is padded by 250 ms on each side, so 3000-9000 becomes 2750-9250. An 800 ms gap between
  // sentences is kept whole and joins them, while a 1200 ms gap splits them. A 900 ms opening
  // silence is kept from 0, but 1001 ms is trimmed, giving 751. The end works the same way against
  // the duration, and a word running past it is clamped to 30000. Sentences given out of order
  // still yield cuts in time order, and without silence removal the whole video is one cut.
  const Case cases[] = {
      {{{"a", 3000, 9000}, {"b", 9800, 20000}}, 30000, true, {"2750-20250"}},
      {{{"a", 3000, 9000}, {"b", 10200, 20000}}, 30000, true, {"2750-9250", "9950-20250"}},
      {{{"a", 900, 5000}}, 30000, true, {"0-5250"}},
      {{{"a", 1001, 5000}}, 30000, true, {"751-5250"}},
      {{{"a", 3000, 29100}}, 30000, true, {"2750-30000"}},
      {{{"a", 3000, 28900}}, 30000, true, {"2750-29150"}},
      {{{"a", 3000, 31000}}, 30000, true, {"2750-30000"}},
      {{{"a", 3000, 9000}, {"b", 15000, 20000}}, 30000, false, {"0-30000"}},
      {{{"b", 15000, 20000}, {"a", 3000, 9000}}, 30000, true, {"2750-9250", "14750-20250"}},
  };
  for (const auto& c : cases) {
    std::vector<TranscriptSegment> sentences;
    // Each word becomes its own sentence, numbered by its position.
    for (const auto& word : c.words) sentences.push_back(sentence(sentences.size(), {word}));
    const auto cuts = plan_cuts(video("v1", "a.mp4", c.duration_ms, sentences), c.remove_silence);
    EXPECT_EQ(cut_texts(cuts), c.cuts) << c.words.front().start_ms << " " << c.remove_silence;
    for (const auto& cut : cuts) {
      EXPECT_EQ(cut.source_id, "v1");
      // Every cut carries the video's id and the same reason.
      EXPECT_EQ(cut.reason, "Giữ trọn lời thoại");
    }
  }
}

TEST(PlanCuts, UseTheSentenceWhenItHasNoWordsAndKeepAVideoWithoutSpeechWhole) {
  // The only word is blank and lies outside the sentence's 4000-6000 times. The cut 3750-6250 is
  // the sentence padded by 250 ms, so a blank word does not set the timing.
  TranscriptSegment wordless = sentence(0, {{" ", 100, 200}}, "xin chào");
  wordless.start_ms = 4000;
  wordless.end_ms = 6000;
  EXPECT_THAT(cut_texts(plan_cuts(video("v1", "a.mp4", 30000, {wordless}), true)), ElementsAre("3750-6250"));

  // A video without sentences is kept as one cut from 0 to its duration, even when the duration is
  // 0.
  for (const std::uint64_t duration : {0u, 8000u}) {
    const auto cuts = plan_cuts(video("v2", "b.mp4", duration, {}), true);
    ASSERT_THAT(cuts, SizeIs(1));
    EXPECT_EQ(cuts[0], (EditSegment{"v2", 0, duration, "Video không có lời thoại, giữ nguyên"}));
  }
}

TEST(PlanVideoReferences, NameAVideoByFolderNameOrIdOrTheOnlyOne) {
  const std::vector<AnalyzedSource> two = {video("aaaaaaaa11", "Máy 1.mp4", 1000, {}),
                                           video("bbbbbbbb22", "b.mp4", 1000, {})};
  // A reference may be the file stem joined to the first eight characters of the id, or that form
  // with surrounding spaces, leading folders and trailing slashes. It may also be the file name or
  // the full id. Matching is case-sensitive, and with two videos an empty reference names neither.
  const std::pair<std::string, const AnalyzedSource*> cases[] = {
      {"Máy 1-aaaaaaaa", &two[0]},
      {" videos/videos/b-bbbbbbbb// ", &two[1]},
      {"b.mp4", &two[1]},
      {"bbbbbbbb22", &two[1]},
      {"B.MP4", nullptr},
      {"", nullptr},
  };
  for (const auto& [reference, expected] : cases) {
    EXPECT_EQ(resolve_plan_video_reference(two, reference), expected) << reference;
  }
  const std::vector<AnalyzedSource> one = {video("cccccccc33", "c.mp4", 1000, {})};
  // With a single video, any reference resolves to it, even an empty one.
  EXPECT_EQ(resolve_plan_video_reference(one, "gì cũng được"), &one[0]);
  EXPECT_EQ(resolve_plan_video_reference(one, ""), &one[0]);
}

TEST(HookPhrases, AreFoundAsAWholeRunElseByTheirFirstWord) {
  const TranscriptSegment said =
      sentence(4, {{"Giá", 1000, 1400}, {"chỉ", 1400, 1700}, {"99", 1700, 2000}, {"nghìn", 2000, 2400},
                   {"thôi,", 2400, 2800}, {"chỉ", 2800, 3000}, {"99", 3000, 3200}, {"nghìn!", 3200, 3600}});
  // Each phrase yields the start of its first matching word, ignoring case and punctuation: "99
  // nghìn" first occurs at 1700, and "thôi chỉ 99" matches "thôi," at 2400. "nghìn đồng" has no
  // whole run, so it falls back to its first word at 2000. A phrase whose first word is absent, or
  // that has no words, gives nothing.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"99 nghìn", 1700},       {"chỉ 99 nghìn!", 1400}, {"GIÁ,", 1000}, {"thôi chỉ 99", 2400},
      {"nghìn đồng", 2000},     {"không có", std::nullopt}, {" ... ", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [phrase, at] : cases) EXPECT_EQ(find_hook_phrase(said, phrase), at) << phrase;
}

class PlanReplyTest : public ::testing::Test {
 protected:
  // Two videos: a with three sentences, b with two.
  std::vector<AnalyzedSource> videos_ = {
      video("aaaaaaaa11", "a.mp4", 30000,
            {sentence(0, {{"Xin", 1000, 1500}, {"chào", 1500, 2000}}),
             sentence(1, {{"Giá", 5000, 5400}, {"chỉ", 5400, 5800}, {"99k", 5800, 6400}}),
             sentence(2, {{"Bảo", 9000, 9500}, {"hành", 9500, 10000}, {"12", 10000, 10400}, {"tháng", 10400, 11000}})}),
      video("bbbbbbbb22", "b.mp4", 20000,
            {sentence(0, {{"Quà", 2000, 2500}, {"tặng", 2500, 3000}}),
             sentence(1, {{"Mua", 4000, 4500}, {"ngay", 4500, 5000}})}),
  };
  // a_ is written as a path with folders and a trailing slash, b_ as the bare folder name, and
  // both resolve.
  const std::string a_ = "videos/a-aaaaaaaa/";
  const std::string b_ = "b-bbbbbbbb";
};

TEST_F(PlanReplyTest, TiesSectionsHooksAndKeywordsToTheSpeechWithDefaults) {
  const JsonValue answer = {
      {"sections",
       {{{"video", b_}, {"sentence", 1}, {"sound", "bop"}, {"label", "  Kêu   gọi "}},
        {{"video", a_}, {"sentence", 2}, {"sound", "không-có"}},
        {{"video", a_}, {"sentence", 1}, {"sound", nullptr}, {"label", "Giá"}},
        {{"video", a_}, {"sentence", 2}, {"sound", "bop"}, {"label", "lặp lại"}}}},
      {"hooks",
       {{{"video", a_}, {"sentence", 1}, {"phrase", "99k"}, {"text", " Chỉ  99k "}, {"style", "price"}},
        {{"video", b_}, {"sentence", 0}, {"phrase", "không nói"}, {"text", "Tặng quà"}, {"style", "PRICE"},
         {"sound", "lap-lanh"}},
        {{"video", a_}, {"sentence", 0}, {"text", "một hai ba bốn năm sáu bảy"}, {"style", "hook"}},
        {{"video", a_}, {"sentence", 2}, {"phrase", "tháng"}, {"text", "Bảo hành 12 tháng"}, {"style", "cta"},
         {"sound", "dap-manh"}}}},
      {"keywords", {"99k", " bảo  hành ", "99K", "một hai ba bốn năm", "Quà tặng"}},
      {"ghiChu", "bỏ qua"}};
  // The reply may be wrapped in a json code fence, and the unknown ghiChu field is ignored.
  auto plan = parse_ai_plan_reply("```json\n" + answer.dump() + "\n```", videos_, true);
  ASSERT_TRUE(plan) << plan.error();

  EXPECT_EQ(plan->schema_version, 1u);
  ASSERT_THAT(plan->sources, SizeIs(2));
  EXPECT_EQ(plan->sources[1], (SourceVideo{"bbbbbbbb22", "/videos/b.mp4", "b.mp4", 20000, true, 1080, 1920}));
  // a's first sentence starts exactly 1000 ms in and is kept from 0. b's two sentences are 1000 ms
  // apart and join into 1750-5250. a's longer gaps are trimmed to 250 ms margins.
  EXPECT_THAT(cut_texts(plan->segments), ElementsAre("0-2250", "4750-6650", "8750-11250", "1750-5250"));
  EXPECT_EQ(plan->segments[3].source_id, "bbbbbbbb22");

  // Sections come out in video and sentence order, timed at each sentence's start. The repeated a
  // sentence 2 keeps only its first entry. Unknown or null sounds become vut-nhe, and labels have
  // their spaces collapsed.
  EXPECT_THAT(plan->sections,
              ElementsAre(SectionMark{"aaaaaaaa11", 1, 5000, "vut-nhe", "Giá"},
                          SectionMark{"aaaaaaaa11", 2, 9000, "vut-nhe", ""},
                          SectionMark{"bbbbbbbb22", 1, 4000, "bop", "Kêu gọi"}));
  // Hooks come out ordered by time, and a found phrase gives its word's start, such as 99k at
  // 5800. "PRICE" in capitals is taken as highlight, and price with no sound gets tien-xu. The
  // hook with the seven-word text is left out.
  EXPECT_THAT(plan->hooks,
              ElementsAre(HookCaption{"bbbbbbbb22", 0, 2500, "Tặng quà", HookStyle::highlight, "lap-lanh"},
                          HookCaption{"aaaaaaaa11", 1, 5800, "Chỉ 99k", HookStyle::price, "tien-xu"},
                          HookCaption{"aaaaaaaa11", 2, 10400, "Bảo hành 12 tháng", HookStyle::cta, "dap-manh"}));
  // Keywords are trimmed and their spaces collapsed, a duplicate differing only in case is
  // dropped, and the five-word entry is left out.
  EXPECT_THAT(plan->keywords, ElementsAre("99k", "bảo hành", "Quà tặng"));
}

TEST_F(PlanReplyTest, GivesEachStyleItsDefaultSound) {
  // A missing style gets the same sound as highlight.
  const std::pair<std::string, std::string> cases[] = {{"hook", "dap-manh"}, {"highlight", "vut-dap"},
                                                       {"price", "tien-xu"}, {"old-price", "gia-roi"},
                                                       {"cta", "qua-tang"},  {"", "vut-dap"}};
  for (const auto& [style, sound] : cases) {
    JsonValue hook = {{"video", a_}, {"sentence", 0}, {"text", "Xin chào"}};
    if (!style.empty()) hook["style"] = style;
    auto plan = parse_ai_plan_reply(JsonValue{{"hooks", {hook}}}.dump(), videos_, true);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->hooks.at(0).sound, sound) << style;
  }
}

TEST_F(PlanReplyTest, KeepsFortyDistinctKeywordsInTheFormTheyFirstHad) {
  JsonValue keywords = JsonValue::array();
  // Entries alternate "Từ n" and "TỪ n" for n from 0 to 22, so ignoring case only 23 are distinct,
  // and the first spelling of each is kept.
  for (int i = 0; i < 45; ++i) keywords.push_back((i % 2 == 0 ? "Từ " : "TỪ ") + std::to_string(i / 2));
  const JsonValue hooks = {{{"video", a_}, {"sentence", 0}, {"text", "Xin chào"}}};
  auto plan = parse_ai_plan_reply(JsonValue{{"hooks", hooks}, {"keywords", keywords}}.dump(), videos_, true);
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_THAT(plan->keywords, SizeIs(23));
  EXPECT_EQ(plan->keywords[1], "Từ 1");

  keywords = JsonValue::array();
  for (int i = 0; i < 45; ++i) keywords.push_back("từ " + std::to_string(i));
  plan = parse_ai_plan_reply(JsonValue{{"hooks", hooks}, {"keywords", keywords}}.dump(), videos_, true);
  ASSERT_TRUE(plan) << plan.error();
  // Forty-five distinct keywords are cut to the first 40, ending at "từ 39".
  ASSERT_THAT(plan->keywords, SizeIs(40));
  EXPECT_EQ(plan->keywords.back(), "từ 39");
}

TEST_F(PlanReplyTest, RefusesAnswersThatCannotBecomeAValidPlan) {
  const JsonValue good_hook = {{"video", a_}, {"sentence", 0}, {"text", "Xin chào"}};
  JsonValue many_hooks = JsonValue::array();
  // Forty-one hooks exceed the cap of 40, and that refuses the whole answer rather than cutting
  // the list as keywords are cut.
  for (int i = 0; i < 41; ++i) many_hooks.push_back(good_hook);
  // Structural errors carry parser detail after the prefix, hence StartsWith, and a repeated hooks
  // key counts as structural. An unknown video in a section, or a sentence that does not exist, is
  // an error. The hook with an unknown video and a seven-word text is only dropped, which leaves
  // no hook.
  const std::pair<std::string, std::string> cases[] = {
      {"```yaml\n{}\n```", "Mô hình trả ke-hoach.json không đúng cấu trúc: "},
      {R"({"hooks":[],"hooks":[]})", "Mô hình trả ke-hoach.json không đúng cấu trúc: "},
      {JsonValue{{"sections", {{{"video", "c-cccc"}, {"sentence", 0}}}}}.dump(),
       "Mô hình nhắc video \"c-cccc\" không có trong dự án."},
      {JsonValue{{"hooks", {{{"video", b_}, {"sentence", 7}, {"text", "Mua"}}}}}.dump(),
       "Mô hình nhắc câu 7 không có trong lời thoại."},
      {JsonValue{{"hooks", many_hooks}}.dump(), "Mô hình trả quá 40 chữ to."},
      {JsonValue{{"hooks", {{{"video", "sai"}, {"sentence", 0}, {"text", "một hai ba bốn năm sáu bảy"}}}}}.dump(),
       "Mô hình không trả chữ to hợp lệ nào dù video có lời thoại."},
      {"{}", "Mô hình không trả chữ to hợp lệ nào dù video có lời thoại."},
  };
  for (const auto& [reply, message] : cases) {
    auto plan = parse_ai_plan_reply(reply, videos_, true);
    ASSERT_FALSE(plan) << reply;
    EXPECT_THAT(plan.error(), StartsWith(message)) << reply;
  }
}

TEST_F(PlanReplyTest, AnswersForVideosWithoutSpeechNeedNoHookButMustPassThePlanChecks) {
  const std::vector<AnalyzedSource> silent = {video("aaaaaaaa11", "a.mp4", 5000, {})};
  // With no speech, an empty answer is accepted and the plan has no hooks.
  auto plan = parse_ai_plan_reply("{}", silent, true);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_TRUE(plan->hooks.empty());

  const std::vector<AnalyzedSource> empty = {video("aaaaaaaa11", "a.mp4", 0, {})};
  // The only cut would run from 0 to 0, which the plan check refuses.
  EXPECT_EQ(parse_ai_plan_reply("{}", empty, true).error(), "Kế hoạch do mô hình tạo không hợp lệ: INVALID_SEGMENT_RANGE");
}

}  // namespace
}  // namespace clipmora::testing
