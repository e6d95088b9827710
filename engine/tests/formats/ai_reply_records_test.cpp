/*
 * Checks how AI reply records are read from JSON: plan sections, hooks, plan envelopes and chat
 * responses, in object form and, where the cases show it, array form. Each ReadingCase pairs a
 * JSON text with two expected outcomes, the first quoting a line and column and the second a
 * member path instead. The last test writes random records and reads them back.
 */
#include <gtest/gtest.h>

#include "formats/ai_reply.h"
#include "support/reading_check.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

TEST(AiReplyRecords, Sections) {
  // Unknown members such as "why" are ignored. "label" may be missing but not null, and the array
  // form needs more than the single element ["v1"].
  const ReadingCase cases[] = {
      {R"({"sentence":2})", reads, reads},
      {R"({"video":"v1","sentence":2,"sound":null,"label":"Mở đầu","why":["x"]})", reads, reads},
      {R"(["v1",2])", reads, reads},
      {R"(["v1"])", "invalid length 1, expected struct AiSection with 4 elements at line 1 column 6",
       "invalid length 1, expected struct AiSection with 4 elements"},
      {R"({"video":"v1"})", "missing field `sentence` at line 1 column 14", "missing field `sentence`"},
      {R"({"sentence":2,"label":null})", "invalid type: null, expected a string at line 1 column 26",
       "invalid type: null, expected a string"},
      {R"({"sentence":"2"})", "invalid type: string \"2\", expected usize at line 1 column 15",
       "invalid type: string \"2\", expected usize"},
  };
  for (const auto& reading : cases) check_reading<AiSection>(reading);

  // A missing video or label reads as empty text, and a missing sound reads as an empty optional.
  EXPECT_EQ(*read_json_text<AiSection>(R"({"sentence":2})"), (AiSection{"", 2, std::nullopt, ""}));
  EXPECT_EQ(*read_json_text<AiSection>(R"(["v1",2])"), (AiSection{"v1", 2, std::nullopt, ""}));
}

TEST(AiReplyRecords, Hooks) {
  // "sentence" must be a non-negative integer, so 2.0 and -1 are refused. A duplicate "text" fails
  // the first outcome but reads under the second. The unknown "extra" member is ignored, and four
  // of the six array elements are enough.
  const ReadingCase cases[] = {
      {R"({"sentence":3,"text":"GIÁ SỐC"})", reads, reads},
      {R"({"video":"v","sentence":3,"phrase":"giá","text":"t","style":"price","sound":null,"extra":{}})", reads, reads},
      {R"({"video":null,"sentence":3,"text":"t"})", "invalid type: null, expected a string at line 1 column 13",
       "invalid type: null, expected a string"},
      {R"({"sentence":2.0,"text":"t"})", "invalid type: floating point `2.0`, expected usize at line 1 column 15",
       "invalid type: floating point `2.0`, expected usize"},
      {R"({"sentence":-1,"text":"t"})", "invalid value: integer `-1`, expected usize at line 1 column 14",
       "invalid value: integer `-1`, expected usize"},
      {R"({"sentence":1,"text":"a","text":"b"})", "duplicate field `text` at line 1 column 31", reads},
      {R"({"text":"t"})", "missing field `sentence` at line 1 column 12", "missing field `sentence`"},
      {R"({"sentence":3})", "missing field `text` at line 1 column 14", "missing field `text`"},
      {R"(["v",3])", "invalid length 3, expected struct AiHook with 6 elements at line 1 column 7",
       "invalid length 3, expected struct AiHook with 6 elements"},
      {R"([])", "invalid length 1, expected struct AiHook with 6 elements at line 1 column 2",
       "invalid length 1, expected struct AiHook with 6 elements"},
      {R"(["v",3,"p","t"])", reads, reads},
  };
  for (const auto& reading : cases) check_reading<AiHook>(reading);

  EXPECT_EQ(*read_json_text<AiHook>(R"({"sentence":3,"text":"GIÁ SỐC"})"),
            (AiHook{"", 3, "", "GIÁ SỐC", std::nullopt, std::nullopt}));
}

TEST(AiReplyRecords, PlanReply) {
  // "{}" reads as an empty envelope, and the array form gives sections, hooks and keywords in that
  // order. Errors inside a list name the element, such as keywords[1], in the second outcome.
  // Trailing text after the object fails when read as text.
  const ReadingCase cases[] = {
      {"{}", reads, reads},
      {R"({"sections":[{"sentence":0}],"hooks":[],"keywords":["giá"],"summary":"x"})", reads, reads},
      {R"([[],[{"sentence":1,"text":"t"}],["a"]])", reads, reads},
      {R"({"hooks":null})", "invalid type: null, expected a sequence at line 1 column 13",
       "invalid type: null, expected a sequence"},
      {R"({"hooks":{}})", "invalid type: map, expected a sequence at line 1 column 9",
       "invalid type: map, expected a sequence"},
      {R"({"hooks":[],"hooks":[]})", "duplicate field `hooks` at line 1 column 19", reads},
      {R"({"keywords":["a",1]})", "invalid type: integer `1`, expected a string at line 1 column 18",
       "invalid type: integer `1`, expected a string at `keywords[1]`"},
      {R"({"hooks":[{"sentence":1,"text":"t"},{"video":"v","sentence":2}]})",
       "missing field `text` at line 1 column 62", "missing field `text` at `hooks[1]`"},
      {R"({} trailing)", "trailing characters at line 1 column 4", not_json},
  };
  for (const auto& reading : cases) check_reading<AiPlanEnvelope>(reading);

  EXPECT_EQ(*read_json_text<AiPlanEnvelope>("{}"), AiPlanEnvelope{});
}

TEST(AiReplyRecords, ChatReply) {
  // Only choices and each choice's message.content are required. id, usage, index, role, refusal
  // and finish_reason may appear, and the comparison at the end shows they are not kept.
  const ReadingCase cases[] = {
      {R"({"choices":[]})", reads, reads},
      {R"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant","content":"Xin chào","refusal":null},)"
       R"("finish_reason":"stop"}],"usage":{"total_tokens":9}})",
       reads, reads},
      {R"({"choices":[{"message":{"content":null}}]})", "invalid type: null, expected a string at line 1 column 38",
       "invalid type: null, expected a string at `choices[0].message.content`"},
      {R"({"choices":[{"index":0}]})", "missing field `message` at line 1 column 23",
       "missing field `message` at `choices[0]`"},
      {R"({"choices":[{"message":{"role":"assistant"}}]})", "missing field `content` at line 1 column 43",
       "missing field `content` at `choices[0].message`"},
      {R"({"error":{"message":"quota"}})", "missing field `choices` at line 1 column 29", "missing field `choices`"},
      {R"({"choices":null})", "invalid type: null, expected a sequence at line 1 column 15",
       "invalid type: null, expected a sequence"},
      {R"({"choices":["x"]})", "invalid type: string \"x\", expected struct ChatChoice at line 1 column 15",
       "invalid type: string \"x\", expected struct ChatChoice at `choices[0]`"},
      {R"({"choices":[{"message":5}]})", "invalid type: integer `5`, expected struct ChatMessage at line 1 column 24",
       "invalid type: integer `5`, expected struct ChatMessage at `choices[0].message`"},
      {R"([[[]]])", "invalid length 0, expected struct ChatChoice with 1 element at line 1 column 4",
       "invalid length 0, expected struct ChatChoice with 1 element at `choices[0]`"},
  };
  for (const auto& reading : cases) check_reading<ChatResponse>(reading);

  const auto reply = read_json_text<ChatResponse>(
      R"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant","content":"Xin chào"}}],"usage":{}})");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, (ChatResponse{{ChatChoice{ChatMessage{"Xin chào"}}}}));
}

TEST(AiReplyRecords, WrittenRepliesReadBack) {
  // A fixed seed makes every run generate the same records.
  RandomMembers random(6112);
  for (int i = 0; i < generated_records; ++i) {
    AiPlanEnvelope plan;
    // Each pass adds one section, one hook and one keyword, so the three lists always have the
    // same length.
    for (auto count = random.below(3); count > 0; --count) {
      plan.sections.push_back(AiSection{random.text(), random.u64(), random.maybe_text(), random.text()});
      plan.hooks.push_back(
          AiHook{random.text(), random.u64(), random.text(), random.text(), random.maybe_text(), random.maybe_text()});
      plan.keywords.push_back(random.text());
    }
    expect_round_trip(plan);
    // The chat reply carries a single choice with random content.
    expect_round_trip(ChatResponse{{ChatChoice{ChatMessage{random.text()}}}});
  }
}

}  // namespace
}  // namespace clipmora::testing_records
