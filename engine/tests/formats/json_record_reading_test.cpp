/*
 * Exercises the generic record reader through the test records Call, StoragePair, Sentence, Hook,
 * Switches, Kinds and Secret, each shaped to show a reading rule. check_reading reads every case
 * twice. Once from text, whose refusals end with a line and column; once from a generic value,
 * whose refusals may name the path to the refused part. The cases pin lenient and strict records,
 * defaulted and optional members, short and long arrays, enumeration forms, number limits,
 * repeated members, nesting depth, a member with its own rule, and where a nested reader leaves
 * the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json_record.h"
#include "support/reading_check.h"
#include "support/test_records.h"

namespace clipmora::testing_records {
namespace {

// A lenient record of two required members and a defaulted generic value.
const ReadingCase call_cases[] = {
    {"{}", "missing field `id` at line 1 column 2", "missing field `id`"},
    {"{\"id\":1}", "missing field `method` at line 1 column 8", "missing field `method`"},
    {"{\"id\":1 }", "missing field `method` at line 1 column 9", "missing field `method`"},
    {"{\"method\":\"m\"}", "missing field `id` at line 1 column 14", "missing field `id`"},
    {"[]", "invalid length 0, expected struct Call with 3 elements at line 1 column 2",
     "invalid length 0, expected struct Call with 3 elements"},
    {"[1]", "invalid length 1, expected struct Call with 3 elements at line 1 column 3",
     "invalid length 1, expected struct Call with 3 elements"},
    {"[1,\"m\"]", reads, reads},
    {"[1,\"m\",null,4]", "trailing characters at line 1 column 13", "invalid length 4, expected fewer elements in array"},
    {"[1, \"m\" , {\"a\":1} , 5]", "trailing characters at line 1 column 21",
     "invalid length 4, expected fewer elements in array"},
    {"[1,\"m\",null,]", "trailing comma at line 1 column 13", not_json},
    {"[1,2]", "invalid type: integer `2`, expected a string at line 1 column 4",
     "invalid type: integer `2`, expected a string"},
    {"[1", "EOF while parsing a list at line 1 column 2", not_json},
    {"5", "invalid type: integer `5`, expected struct Call at line 1 column 1",
     "invalid type: integer `5`, expected struct Call"},
    {"null", "invalid type: null, expected struct Call at line 1 column 4", "invalid type: null, expected struct Call"},
    {"\"x\"", "invalid type: string \"x\", expected struct Call at line 1 column 3",
     "invalid type: string \"x\", expected struct Call"},
    // A wrong kind is refused where it stands, before any later syntax fault.
    {"{\"id\":\"x\", ", "invalid type: string \"x\", expected u64 at line 1 column 9", not_json},
    {"{\"method\":\"m\",\"id\":-1}", "invalid value: integer `-1`, expected u64 at line 1 column 21",
     "invalid value: integer `-1`, expected u64"},
    {"{\"id\":1.0,\"method\":\"m\"}", "invalid type: floating point `1.0`, expected u64 at line 1 column 9",
     "invalid type: floating point `1.0`, expected u64"},
    {"{\"id\":1e3,\"method\":\"m\"}", "invalid type: floating point `1000.0`, expected u64 at line 1 column 9",
     "invalid type: floating point `1000.0`, expected u64"},
    {"{\"id\":18446744073709551616,\"method\":\"m\"}",
     "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 26",
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {"{\"id\":-0,\"method\":\"m\"}", "invalid type: floating point `-0.0`, expected u64 at line 1 column 8",
     "invalid type: floating point `-0.0`, expected u64"},
    {"{\"id\":true,\"method\":\"m\"}", "invalid type: boolean `true`, expected u64 at line 1 column 10",
     "invalid type: boolean `true`, expected u64"},
    {"{\"id\":[1],\"method\":\"m\"}", "invalid type: sequence, expected u64 at line 1 column 6",
     "invalid type: sequence, expected u64"},
    {"{\"id\":{},\"method\":\"m\"}", "invalid type: map, expected u64 at line 1 column 6",
     "invalid type: map, expected u64"},
    {"{\"id\":1,\"method\":null}", "invalid type: null, expected a string at line 1 column 21",
     "invalid type: null, expected a string"},
    // Text refuses a declared member named twice; a generic value keeps the later one.
    {"{\"id\":1,\"id\":2,\"method\":\"a\"}", "duplicate field `id` at line 1 column 12", reads},
    {"{\"id\":1,\"method\":\"a\",\"method\":\"b\"}", "duplicate field `method` at line 1 column 29", reads},
    {"{\"id\":1,\"method\":\"a\",\"x\":1,\"x\":2}", reads, reads},
    {"{\"id\":1,\"method\":\"m\",\"extra\":{\"deep\":[1,2,{\"x\":null}]},\"more\":[]}", reads, reads},
    {"{\"id\":1 , \"method\" : \"m\" } x", "trailing characters at line 1 column 28", not_json},
    {"{\"id\":1,\"method\":\"m\"", "EOF while parsing an object at line 1 column 20", not_json},
};

// Call refuses only missing or mistyped declared members. Unknown members at any depth are
// skipped, a repeated declared member fails text reading only, and the array form needs just id
// and method because the third member is defaulted. A missing member is reported at the closing
// brace: column 8 for {"id":1} and column 9 once a space comes before the brace.
TEST(JsonRecordReading, LenientRecord) {
  // Only plain integer tokens count as integers: 1.0, 1e3 and -0 are floats. 18446744073709551616,
  // one more than the largest u64, is read as the float 18446744073709552000.0. Each of these is
  // refused as a floating point, not as out of range.
  for (const auto& reading : call_cases) check_reading<Call>(reading);
}

// StoragePair is strict, and any undeclared name is refused with both declared names listed.
// schemaVersion takes 4294967295, the largest u32, and refuses one more. rootDirectory takes null,
// but in an array it must still be present.
TEST(JsonRecordReading, StrictRecordRefusesUndeclaredMembers) {
  const ReadingCase cases[] = {
      {"{\"schemaVersion\":1,\"rootDirectory\":\"/a\",\"x\":1}",
       "unknown field `x`, expected `schemaVersion` or `rootDirectory` at line 1 column 43",
       "unknown field `x`, expected `schemaVersion` or `rootDirectory`"},
      // Undeclared names are refused when met, before missing members are looked for.
      {"{\"x\":1}", "unknown field `x`, expected `schemaVersion` or `rootDirectory` at line 1 column 4",
       "unknown field `x`, expected `schemaVersion` or `rootDirectory`"},
      {"{\"SchemaVersion\":1}", "unknown field `SchemaVersion`, expected `schemaVersion` or `rootDirectory` at line 1 column 16",
       "unknown field `SchemaVersion`, expected `schemaVersion` or `rootDirectory`"},
      {"{\"schemaVersion\":4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 27",
       "invalid value: integer `4294967296`, expected u32"},
      {"{\"schemaVersion\":4294967295}", reads, reads},
      {"{\"schemaVersion\":1,\"rootDirectory\":null}", reads, reads},
      {"{\"schemaVersion\":1,\"rootDirectory\":5}", "invalid type: integer `5`, expected a string at line 1 column 36",
       "invalid type: integer `5`, expected a string"},
      // An optional member that is not defaulted needs its array element.
      {"[1]", "invalid length 1, expected struct StoragePair with 2 elements at line 1 column 3",
       "invalid length 1, expected struct StoragePair with 2 elements"},
      {"[1,null]", reads, reads},
  };
  for (const auto& reading : cases) check_reading<StoragePair>(reading);
}

// Sentence's id is a usize and its text is required, while startMs and endMs default. Any
// non-empty array shorter than four elements reports length 3, the position of the missing text,
// and the empty one reports 0 for the missing id. In the array form, "a" falls on startMs and is
// refused there.
TEST(JsonRecordReading, ShortArrayNamesTheMissingMembersPosition) {
  const ReadingCase cases[] = {
      // startMs and endMs are defaulted, so a short array misses `text` (position 3).
      {"[1]", "invalid length 3, expected struct Sentence with 4 elements at line 1 column 3",
       "invalid length 3, expected struct Sentence with 4 elements"},
      {"[1,2,3]", "invalid length 3, expected struct Sentence with 4 elements at line 1 column 7",
       "invalid length 3, expected struct Sentence with 4 elements"},
      {"[]", "invalid length 0, expected struct Sentence with 4 elements at line 1 column 2",
       "invalid length 0, expected struct Sentence with 4 elements"},
      {"[1,2,3,\"a\"]", reads, reads},
      {"[1,\"a\"]", "invalid type: string \"a\", expected u64 at line 1 column 6",
       "invalid type: string \"a\", expected u64"},
      {"{\"id\":1,\"text\":\"a\",\"startMs\":null}", "invalid type: null, expected u64 at line 1 column 33",
       "invalid type: null, expected u64"},
      {"{\"id\":-1,\"text\":\"a\"}", "invalid value: integer `-1`, expected usize at line 1 column 8",
       "invalid value: integer `-1`, expected usize"},
      {"{\"id\":2.0,\"text\":\"a\"}", "invalid type: floating point `2.0`, expected usize at line 1 column 9",
       "invalid type: floating point `2.0`, expected usize"},
      {"{\"text\":\"a\"}", "missing field `id` at line 1 column 12", "missing field `id`"},
      {"{\"id\":1}", "missing field `text` at line 1 column 8", "missing field `text`"},
      {"{\"id\":1,\"text\":\"a\",\"speaker\":{\"name\":\"x\"}}", reads, reads},
  };
  for (const auto& reading : cases) check_reading<Sentence>(reading);

  // Hook's first and third members default, so [] misses sentence at position 1 and ["v",1] misses
  // text at position 3. A null for the defaulted video is still refused.
  const ReadingCase hook_cases[] = {
      {"[]", "invalid length 1, expected struct Hook with 6 elements at line 1 column 2",
       "invalid length 1, expected struct Hook with 6 elements"},
      {"[\"v\",1]", "invalid length 3, expected struct Hook with 6 elements at line 1 column 7",
       "invalid length 3, expected struct Hook with 6 elements"},
      // After a defaulted member left off, a later optional one is still asked for.
      {"[\"v\",1,\"p\",\"t\"]", "invalid length 5, expected struct Hook with 6 elements at line 1 column 15",
       "invalid length 5, expected struct Hook with 6 elements"},
      {"[\"v\",1,\"p\",\"t\",null,null]", reads, reads},
      {"{\"sentence\":3,\"text\":\"t\"}", reads, reads},
      {"{\"video\":null,\"sentence\":3,\"text\":\"t\"}", "invalid type: null, expected a string at line 1 column 13",
       "invalid type: null, expected a string"},
  };
  for (const auto& reading : hook_cases) check_reading<Hook>(reading);
}

// Left-out Hook members take empty texts and no mode. Switches has only defaulted members, so an
// empty object and an empty array both give its defaults.
TEST(JsonRecordReading, DefaultsOfMembersLeftOut) {
  const auto hook = read_json_text<Hook>("{\"sentence\":3,\"text\":\"t\"}");
  ASSERT_TRUE(hook.ok());
  EXPECT_EQ(*hook, (Hook{"", 3, "", "t", std::nullopt, std::nullopt}));

  const Switches defaults{false, true, CutMode::keep_speech, std::nullopt};
  for (const std::string_view text : {"{}", "[]"}) {
    const auto switches = read_json_text<Switches>(text);
    ASSERT_TRUE(switches.ok()) << switches.error();
    EXPECT_EQ(*switches, defaults);
    // The same input is also parsed into a JsonValue first, so the value reader must fill in the
    // same defaults as the text reader.
    EXPECT_EQ(*read_json_value<Switches>(*read_json_text<JsonValue>(text)), defaults);
  }
  // A two-element array sets the first two switches and leaves cutMode and provider at their
  // defaults.
  const auto first_two = read_json_text<Switches>("[true,false]");
  ASSERT_TRUE(first_two.ok());
  EXPECT_EQ(*first_two, (Switches{true, false, CutMode::keep_speech, std::nullopt}));
}

TEST(JsonRecordReading, EnumerationForms) {
  // The value of `mode` stands at column 33 of these texts.
  const auto hook_with_mode = [](std::string_view mode) {
    return "{\"sentence\":1,\"text\":\"a\",\"mode\":" + std::string(mode) + "}";
  };
  struct ModeCase {
    std::string_view mode;
    std::optional<std::string_view> text_refusal;
    std::optional<std::string_view> value_refusal;
  };
  // A mode may be the plain variant name or a map whose only key is that name with a null value,
  // spaces allowed. mode is optional, so null reads. For an empty map, a two-key map, a number or
  // an array, text reading gives a bare "expected value", while value reading names the shape it
  // wanted. The 13-character "Keep-speech" starting at column 33 is refused at 45, its last
  // character.
  const ModeCase cases[] = {
      {"\"ai-select\"", reads, reads},
      {"{\"ai-select\":null}", reads, reads},
      {"{ \"ai-select\" : null }", reads, reads},
      {"null", reads, reads},
      {"\"Keep-speech\"", "unknown variant `Keep-speech`, expected `keep-speech` or `ai-select` at line 1 column 45",
       "unknown variant `Keep-speech`, expected `keep-speech` or `ai-select`"},
      {"\"keep_speech\"", "unknown variant `keep_speech`, expected `keep-speech` or `ai-select` at line 1 column 45",
       "unknown variant `keep_speech`, expected `keep-speech` or `ai-select`"},
      {"{\"Ai-select\":null}", "unknown variant `Ai-select`, expected `keep-speech` or `ai-select` at line 1 column 44",
       "unknown variant `Ai-select`, expected `keep-speech` or `ai-select`"},
      {"{\"ai-select\":1}", "invalid type: integer `1`, expected unit at line 1 column 46",
       "invalid type: integer `1`, expected unit"},
      {"{}", "expected value at line 1 column 34", "invalid value: map, expected map with a single key"},
      {"{\"keep-speech\":null,\"ai-select\":null}", "expected value at line 1 column 51",
       "invalid value: map, expected map with a single key"},
      {"5", "expected value at line 1 column 33", "invalid type: integer `5`, expected string or map"},
      {"[\"ai-select\"]", "expected value at line 1 column 33", "invalid type: sequence, expected string or map"},
      {"{5:null}", "invalid type: integer `5`, expected variant identifier at line 1 column 34", not_json},
  };
  for (const auto& mode : cases) {
    const std::string text = hook_with_mode(mode.mode);
    // Each mode is set inside the same Hook text, so the columns of its text refusals all count
    // from column 33.
    check_reading<Hook>({text, mode.text_refusal, mode.value_refusal});
  }
  // The text stops at column 49, inside the open mode map, so text reading fails on the unfinished
  // object there.
  EXPECT_EQ(read_json_text<Hook>("{\"sentence\":1,\"text\":\"a\",\"mode\":{\"ai-select\":null").error(),
            "EOF while parsing an object at line 1 column 49");
  // The map form gives the same CutMode::ai_select as the plain name.
  EXPECT_EQ(read_json_text<Hook>(hook_with_mode("{\"ai-select\":null}"))->mode, CutMode::ai_select);

  // Provider names are matched exactly, so Gemini is refused, while the map form of gemini reads.
  const ReadingCase switches_cases[] = {
      {"{\"provider\":\"Gemini\"}",
       "unknown variant `Gemini`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen` at line 1 "
       "column 20",
       "unknown variant `Gemini`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen`"},
      {"{\"provider\":{\"gemini\":null}}", reads, reads},
      // A defaulted enumeration that is not optional refuses null.
      {"{\"cutMode\":null}", "expected value at line 1 column 12", "invalid type: null, expected string or map"},
  };
  for (const auto& reading : switches_cases) check_reading<Switches>(reading);
  // Kinds' only member has a single variant, so the refusal names just `only` instead of a list.
  check_reading<Kinds>({"{\"name\":\"n\",\"only\":\"other\"}", "unknown variant `other`, expected `only` at line 1 column 26",
                        "unknown variant `other`, expected `only`"});
}

// Switches, though every member is defaulted, still refuses trailing text, null for itself or for
// a member, a fifth array element and any unknown member.
TEST(JsonRecordReading, RecordOfEveryDefaultedMember) {
  const ReadingCase cases[] = {
      {"{} x", "trailing characters at line 1 column 4", not_json},
      {"[true]", reads, reads},
      {"{\"normalizeAudio\":null}", "invalid type: null, expected a boolean at line 1 column 22",
       "invalid type: null, expected a boolean"},
      {"null", "invalid type: null, expected struct Switches at line 1 column 4",
       "invalid type: null, expected struct Switches"},
      {"[false,true,\"ai-select\",null,1]", "trailing characters at line 1 column 30",
       "invalid length 5, expected fewer elements in array"},
      {"{\"burnHooks\":true}",
       "unknown field `burnHooks`, expected one of `burnSubtitles`, `normalizeAudio`, `cutMode`, `provider` at line 1 "
       "column 12",
       "unknown field `burnHooks`, expected one of `burnSubtitles`, `normalizeAudio`, `cutMode`, `provider`"},
  };
  for (const auto& reading : cases) check_reading<Switches>(reading);
}

TEST(JsonRecordReading, MembersOfEveryKind) {
  // Kinds holds members of many kinds: u8, i64, f64, boolean, enumeration, list, maps keyed by
  // text and by Provider, nested records, a generic value and a one-variant enumeration. 256 is
  // one past the largest u8 and 9223372036854775808 one past the largest i64, so both are refused.
  // An integer is accepted for the f64 ratio.
  const ReadingCase cases[] = {
      // Text meets members in document order, a generic value in name order.
      {"{\"ratio\":\"x\",\"enabled\":\"y\",\"name\":\"n\"}",
       "invalid type: string \"x\", expected f64 at line 1 column 12", "invalid type: string \"y\", expected a boolean"},
      {"{\"name\":\"n\",\"percent\":256}", "invalid value: integer `256`, expected u8 at line 1 column 25",
       "invalid value: integer `256`, expected u8"},
      {"{\"name\":\"n\",\"offsetMs\":9223372036854775808}",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 42",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"{\"name\":\"n\",\"tags\":null}", "invalid type: null, expected a sequence at line 1 column 23",
       "invalid type: null, expected a sequence"},
      {"{\"name\":\"n\",\"tags\":[\"a\",1]}", "invalid type: integer `1`, expected a string at line 1 column 25",
       "invalid type: integer `1`, expected a string at `tags[1]`"},
      {"{\"name\":\"n\",\"scripts\":{\"a\":1}}", "invalid type: integer `1`, expected a string at line 1 column 28",
       "invalid type: integer `1`, expected a string at `scripts[\"a\"]`"},
      {"{\"name\":\"n\",\"scripts\":[]}", "invalid type: sequence, expected a map at line 1 column 22",
       "invalid type: sequence, expected a map"},
      {"{\"name\":\"n\",\"usage\":{\"mistral\":1}}",
       "unknown variant `mistral`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen` at line 1 "
       "column 30",
       "unknown variant `mistral`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen` at "
       "`usage[\"mistral\"]`"},
      // A nested refusal comes unchanged: at its own position in text, with
      // the path to it from a value.
      {"{\"name\":\"n\",\"sentences\":[{\"id\":1,\"text\":\"a\"},{\"id\":2}]}",
       "missing field `text` at line 1 column 53", "missing field `text` at `sentences[1]`"},
      {"{\"name\":\"n\",\"switches\":{\"cutMode\":\"x\"}}",
       "unknown variant `x`, expected `keep-speech` or `ai-select` at line 1 column 37",
       "unknown variant `x`, expected `keep-speech` or `ai-select` at `switches.cutMode`"},
      {"{\"name\":\"n\",\"ratio\":7}", reads, reads},
  };
  for (const auto& reading : cases) check_reading<Kinds>(reading);

  // scripts names b twice and keeps the later "3". usage's keys become Provider values, sentences
  // uses the array form, switches uses the map form of provider, and the unknown member is
  // skipped.
  const std::string_view document =
      R"({"name":"n","percent":100,"offsetMs":-500,"ratio":1.4,"enabled":true,"provider":"qwen",)"
      R"("tags":["a","b"],"scripts":{"b":"2","a":"1","b":"3"},"usage":{"openai":2,"gemini":1},)"
      R"("sentences":[[1,2,3,"a"]],"switches":{"provider":{"grok":null}},"extra":{"k":[1,-2,3.5]},)"
      R"("only":"only","unknown":{"deep":[1]}})";
  // The thirteen members in declaration order, with the switches members not in the text at their
  // defaults and extra kept as the generic value it held.
  const Kinds expected{
      "n",
      100,
      -500,
      1.4,
      true,
      Provider::qwen,
      {"a", "b"},
      {{"a", "1"}, {"b", "3"}},
      {{Provider::gemini, 1}, {Provider::openai, 2}},
      {Sentence{1, 2, 3, "a"}},
      Switches{false, true, CutMode::keep_speech, Provider::grok},
      JsonValue::parse(R"({"k":[1,-2,3.5]})"),
      Only::only,
  };
  const auto from_text = read_json_text<Kinds>(document);
  ASSERT_TRUE(from_text.ok()) << from_text.error();
  EXPECT_EQ(*from_text, expected);
  // The integer 7 reads as the f64 7.0.
  EXPECT_EQ(read_json_text<Kinds>("{\"name\":\"n\",\"ratio\":7}")->ratio, 7.0);
}

// A generic value has no text positions: its refusal says where the
// refused value lies, as the steps from the outermost value to it.
TEST(JsonRecordReading, AValueRefusalNamesThePathToWhereItLies) {
  const struct {
    const char* value;
    const char* refusal;
  } cases[] = {
      {R"({"name":"n","sentences":[{"id":1,"text":"a"},{"id":2}]})", "missing field `text` at `sentences[1]`"},
      {R"({"name":"n","sentences":[{"id":1,"text":"a"},[2,0,"x","b"]]})",
       "invalid type: string \"x\", expected u64 at `sentences[1].endMs`"},
      {R"({"name":"n","sentences":[{"id":1,"text":"a","startMs":-1}]})",
       "invalid value: integer `-1`, expected u64 at `sentences[0].startMs`"},
      {R"({"name":"n","tags":["a","b",null]})", "invalid type: null, expected a string at `tags[2]`"},
      {R"({"name":"n","scripts":{"v1":"a","v2":1}})", "invalid type: integer `1`, expected a string at `scripts[\"v2\"]`"},
      {R"({"name":"n","scripts":{"a`b \"c\"":1}})",
       "invalid type: integer `1`, expected a string at `scripts[\"a\\u{60}b \\\"c\\\"\"]`"},
      {R"({"name":"n","usage":{"mistral":1}})",
       "unknown variant `mistral`, expected one of `gemini`, `openai`, `deepseek`, `grok`, `claude`, `qwen` at "
       "`usage[\"mistral\"]`"},
      {R"({"name":"n","switches":{"cutMode":"x"}})",
       "unknown variant `x`, expected `keep-speech` or `ai-select` at `switches.cutMode`"},
      {R"({"name":"n","switches":[true,1]})", "invalid type: integer `1`, expected a boolean at `switches.normalizeAudio`"},
      {R"(["n",1,2,3.5,true,"grok",["a",5]])", "invalid type: integer `5`, expected a string at `tags[1]`"},
      // The outermost value's own refusals, and those of its own members,
      // name no place: the reading rules' plain messages.
      {R"({"percent":1})", "missing field `name`"},
      {R"([])", "invalid length 0, expected struct Kinds with 13 elements"},
      {R"({"name":"n","percent":"x"})", "invalid type: string \"x\", expected u8"},
      {R"({"name":"n","switches":{"burnHooks":true}})",
       "unknown field `burnHooks`, expected one of `burnSubtitles`, `normalizeAudio`, `cutMode`, `provider`"},
  };
  // Every case must fail, and its refusal must match exactly, path included.
  for (const auto& c : cases) {
    const auto read = read_json_value<Kinds>(JsonValue::parse(c.value));
    ASSERT_FALSE(read.ok()) << c.value;
    EXPECT_EQ(read.error(), c.refusal) << c.value;
  }
  // A list of lists: each level adds its step in front.
  const auto nested = read_json_value<std::vector<std::vector<Sentence>>>(
      JsonValue::parse(R"([[], [{"id":1,"text":"a"}, {"id":2,"text":3}]])"));
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error(), "invalid type: integer `3`, expected a string at `[1][1].text`");
  // A refusal in an element of the outermost list names no place, as with the outermost record's
  // own members.
  const auto element = read_json_value<std::vector<Sentence>>(JsonValue::parse(R"([{"id":1,"text":"a"}, {"id":2}])"));
  ASSERT_FALSE(element.ok());
  EXPECT_EQ(element.error(), "missing field `text`");
}

TEST(JsonRecordReading, ValuesBuiltInCodeWithSignedNumbers) {
  // nlohmann makes an `int` a signed number; a non-negative one still reads as unsigned.
  const auto call = read_json_value<Call>(JsonValue{{"id", 5}, {"method", "m"}});
  ASSERT_TRUE(call.ok()) << call.error();
  // The non-negative signed 5 lands in the u64 id unchanged.
  EXPECT_EQ(call->id, 5u);
  // A negative signed number is refused as out of range for u64, as it is in text.
  EXPECT_EQ(read_json_value<Call>(JsonValue{{"id", -5}, {"method", "m"}}).error(),
            "invalid value: integer `-5`, expected u64");
}

TEST(JsonRecordReading, NestingLimitCountsSkippedMembers) {
  const auto call_with_skipped = [](int depth) {
    return "{\"id\":1,\"method\":\"m\",\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The text before the brackets is 25 characters long, so with 127 brackets the last opening one
  // stands at column 152, where the limit is met.
  check_reading<Call>({call_with_skipped(100), reads, reads});
  check_reading<Call>({call_with_skipped(126), reads, reads});
  // The record is the first level: 127 more make 128.
  EXPECT_EQ(read_json_text<Call>(call_with_skipped(127)).error(), "recursion limit exceeded at line 1 column 152");
  // params is five characters longer than x, so the same depth fails at column 157 in a declared
  // member too.
  const std::string in_params = "{\"id\":1,\"method\":\"m\",\"params\":" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_EQ(read_json_text<Call>(in_params).error(), "recursion limit exceeded at line 1 column 157");
}

// Secret's value member is read by its own rule: "v1:k" reads as "k", and "x" is refused with that
// rule's message. In the object form, text reading adds column 22, the record's closing brace.
TEST(JsonRecordReading, MemberWithItsOwnRule) {
  const ReadingCase cases[] = {
      {"{\"id\":\"a\",\"value\":\"v1:k\"}", reads, reads},
      // Its refusal is placed behind the record that holds the member.
      {"{\"id\":\"a\",\"value\":\"x\"}", "Khóa đã lưu không đúng dạng. at line 1 column 22", "Khóa đã lưu không đúng dạng."},
      {"[ \"a\" , \"x\" , 1 ]", "Khóa đã lưu không đúng dạng. at line 1 column 14", "Khóa đã lưu không đúng dạng."},
  };
  for (const auto& reading : cases) check_reading<Secret>(reading);
  EXPECT_EQ(read_json_text<Secret>("{\"id\":\"a\",\"value\":\"v1:k\"}")->value, "k");
}

// A JsonTextReader is walked by hand up to the value of sentences, and then read_json takes over.
// Its failure on the three-element [1,2,3] is kept on the reader, at column 22, that array's
// closing bracket. On success, as with the second reader, it stops right after the list, so peek
// shows the comma that follows, past the space. endMs left out reads as 0.
TEST(JsonRecordReading, NestedReaderLeavesTheTextJustBehindTheValue) {
  JsonTextReader reader(R"({"sentences": [[1,2,3], {"id":2,"text":"b"}], "after": true})");
  JsonEntries entries;
  std::string_view key;
  bool present = false;
  ASSERT_EQ(reader.peek(), '{');
  ASSERT_TRUE(reader.open_object());
  ASSERT_TRUE(reader.next_key(entries, key, present));
  ASSERT_TRUE(reader.read_colon());
  std::vector<Sentence> sentences;
  ASSERT_FALSE(read_json(reader, sentences));
  EXPECT_EQ(reader.take_failure(), "invalid length 3, expected struct Sentence with 4 elements at line 1 column 22");

  JsonTextReader second(R"([{"id":1,"startMs":5,"text":"a"}, {"id":2,"text":"b"}] , 7)");
  ASSERT_TRUE(read_json(second, sentences));
  EXPECT_EQ(sentences, (std::vector<Sentence>{{1, 5, 0, "a"}, {2, 0, 0, "b"}}));
  EXPECT_EQ(second.peek(), ',');
}

}  // namespace
}  // namespace clipmora::testing_records
