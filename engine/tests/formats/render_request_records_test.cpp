/*
 * Tests reading RenderOptions and RenderRequest. Options go through both the text reader, whose
 * refusals end with the line and column of the fault, and the generic-value reader. They are read
 * from objects and from positional arrays, where left-out members take their defaults, and random
 * options are written and read back. Requests are checked through the value reader only, including
 * which of several faults it reports and what absent members receive.
 */
#include <gtest/gtest.h>

#include "core/message_format.h"
#include "formats/render_request.h"
#include "support/reading_check.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

TEST(RenderOptionsRecords, Reading) {
  // Positions point at the fault. In {"burnHooks":"true"} the string spans columns 14 to 19, so
  // column 19 is its closing quote, and in the nine-element array column 47 is the extra 1. The
  // decoder may be a case-sensitive name or a one-key map to null, but not an empty map, a number
  // or null.
  const ReadingCase cases[] = {
      {"{}", reads, reads},
      {"[]", reads, reads},
      {"[true,true,false,false,false,false,true,\"cpu\"]", reads, reads},
      {"[true,true,false,false,false,false,true,\"cpu\",1]", "trailing characters at line 1 column 47",
       "invalid length 9, expected fewer elements in array"},
      {"{\"burnHooks\":\"true\"}", "invalid type: string \"true\", expected a boolean at line 1 column 19",
       "invalid type: string \"true\", expected a boolean"},
      {"{\"cleanVoice\":null}", "invalid type: null, expected a boolean at line 1 column 18",
       "invalid type: null, expected a boolean"},
      {"{\"zoom\":2}",
       "unknown field `zoom`, expected one of `burnSubtitles`, `burnHooks`, `normalizeAudio`, `cleanVoice`, "
       "`hookSounds`, `dynamicCamera`, `endCard`, `decoder` at line 1 column 7",
       "unknown field `zoom`, expected one of `burnSubtitles`, `burnHooks`, `normalizeAudio`, `cleanVoice`, "
       "`hookSounds`, `dynamicCamera`, `endCard`, `decoder`"},
      {"null", "invalid type: null, expected struct RenderOptions at line 1 column 4",
       "invalid type: null, expected struct RenderOptions"},
      {"{\"decoder\":\"Cuda\"}",
       "unknown variant `Cuda`, expected one of `auto`, `d3d11va`, `d3d12va`, `cuda`, `cpu` at line 1 column 17",
       "unknown variant `Cuda`, expected one of `auto`, `d3d11va`, `d3d12va`, `cuda`, `cpu`"},
      {"{\"decoder\":\"gpu\"}",
       "unknown variant `gpu`, expected one of `auto`, `d3d11va`, `d3d12va`, `cuda`, `cpu` at line 1 column 16",
       "unknown variant `gpu`, expected one of `auto`, `d3d11va`, `d3d12va`, `cuda`, `cpu`"},
      {"{\"decoder\":{\"cpu\":null}}", reads, reads},
      {"{\"decoder\":{\"cpu\":1}}", "invalid type: integer `1`, expected unit at line 1 column 19",
       "invalid type: integer `1`, expected unit"},
      {"{\"decoder\":{}}", "expected value at line 1 column 13", "invalid value: map, expected map with a single key"},
      {"{\"decoder\":5}", "expected value at line 1 column 12", "invalid type: integer `5`, expected string or map"},
      {"{\"decoder\":null}", "expected value at line 1 column 12", "invalid type: null, expected string or map"},
  };
  // Checked with positions kept, unlike the record helpers.
  for (const auto& reading : cases) check_reading<RenderOptions>(reading);
}

TEST(RenderOptionsRecords, MembersLeftOutTakeTheirDefaults) {
  // Defaults in member order: the first two flags and endCard off, the four in between on, decoder
  // automatic.
  const RenderOptions defaults{false, false, true, true, true, true, false, RenderDecoder::automatic};
  EXPECT_EQ(RenderOptions{}, defaults);
  for (const std::string_view text : {"{}", "[]"}) EXPECT_EQ(*read_json_text<RenderOptions>(text), defaults);
  // A two-element array sets only the first two flags; the third, normalizeAudio, keeps its
  // default true.
  EXPECT_EQ(read_json_text<RenderOptions>("[true,true]")->normalize_audio, true);
  EXPECT_EQ(read_json_text<RenderOptions>("{\"decoder\":{\"cpu\":null}}")->decoder, RenderDecoder::cpu);
  // The value reader accepts a plain decoder name, and endCard beside it leaves the decoder
  // unchanged.
  EXPECT_EQ(read_json_value<RenderOptions>(JsonValue::parse(R"({"decoder":"d3d12va","endCard":true})"))->decoder,
            RenderDecoder::d3d12va);
}

TEST(RenderOptionsRecords, WrittenOptionsReadBack) {
  // The automatic decoder is written as auto, the name the readers accept for it.
  EXPECT_EQ(to_json_value(RenderOptions{})["decoder"], "auto");
  RandomMembers random(2104);
  const RenderDecoder all_decoders[] = {RenderDecoder::automatic, RenderDecoder::d3d11va, RenderDecoder::d3d12va,
                                        RenderDecoder::cuda, RenderDecoder::cpu};
  // Each generated record draws seven flags and one of the five decoders, so the written values
  // can cover every decoder.
  for (int i = 0; i < generated_records; ++i) {
    expect_round_trip(RenderOptions{random.flag(), random.flag(), random.flag(), random.flag(),
                                                   random.flag(), random.flag(), random.flag(),
                                                   all_decoders[random.below(std::size(all_decoders))]});
  }
}

// A plan with only its three listed members, reused as the plan of every request below.
constexpr std::string_view plan = R"({"schemaVersion":1,"sources":[],"segments":[]})";

std::string request_text(std::string_view members) {
  // The four scalar required members follow the plan. The extra members text must begin with a
  // comma and is appended before the closing brace.
  return std::string("{\"jobId\":\"job-1\",\"plan\":") + std::string(plan) +
         ",\"outputPath\":\"/out/a.mp4\",\"width\":1080,\"height\":1920" + std::string(members) + "}";
}

TEST(RenderRequestRecords, Reading) {
  // The braces mark where fill_message puts the unknown name.
  const std::string unknown_field =
      "unknown field `{}`, expected one of `jobId`, `plan`, `analysis`, `outputPath`, `width`, `height`, `fps`, "
      "`options`, `endCard`";
  const auto unknown = [&](std::string_view name) { return fill_message(unknown_field, {name}); };
  struct Case {
    std::string text;
    std::optional<std::string> refusal;  // of the value reader; none: it reads
  };
  const std::string p(plan);
  // The value reader checks members in name order, so the first faulty name wins: height before
  // width, width before zoom, and codec, which sorts before width, is reported as unknown. In
  // array form, six elements up to height suffice, three are too few and ten too many.
  const Case cases[] = {
      {request_text(""), std::nullopt},
      {request_text(R"(,"analysis":null,"fps":null,"endCard":null,"options":{})"), std::nullopt},
      {request_text(R"(,"options":null)"), "invalid type: null, expected struct RenderOptions"},
      {request_text(R"(,"decoder":"cpu")"), unknown("decoder")},
      {R"({"jobId":"j","outputPath":"o","width":1,"height":1})", "missing field `plan`"},
      {R"({"plan":)" + p + R"(,"outputPath":"o","height":1})", "missing field `jobId`"},
      {request_text(R"(,"width":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
      {R"({"jobId":"j","plan":)" + p + R"(,"outputPath":"o","width":1,"height":-1})",
       "invalid value: integer `-1`, expected u32"},
      {request_text(R"(,"fps":29.97)"), "invalid type: floating point `29.97`, expected u32"},
      {R"({"jobId":"j","plan":)" + p + R"(,"outputPath":"o","width":"1","height":"1"})",
       "invalid type: string \"1\", expected u32"},  // height sorts first
      {R"({"jobId":"j","plan":)" + p + R"(,"outputPath":"o","width":"1","height":1,"zoom":1})",
       "invalid type: string \"1\", expected u32"},  // width sorts before zoom
      {R"({"jobId":"j","plan":)" + p + R"(,"outputPath":"o","width":"1","height":1,"codec":1})", unknown("codec")},
      {R"(["j",)" + p + "]", "invalid length 3, expected struct RenderRequest with 9 elements"},
      {R"(["j",)" + p + R"(,null,"o",1,2])", std::nullopt},
      {R"(["j",)" + p + R"(,null,"o",1,2,null,{},null,1])", "invalid length 10, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct RenderRequest"},
  };
  for (const auto& [text, refusal] : cases) {
    SCOPED_TRACE(text);
    // Only the value reader is used, so no refusal here carries a line and column.
    const auto request = read_json_value<RenderRequest>(JsonValue::parse(text));
    if (refusal) {
      ASSERT_FALSE(request.ok());
      EXPECT_EQ(request.error(), *refusal);
    } else {
      EXPECT_TRUE(request.ok()) << request.error();
    }
  }
}

TEST(RenderRequestRecords, AbsentMembersTakeTheirAbsentValues) {
  const auto request = read_json_value<RenderRequest>(JsonValue::parse(request_text("")));
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_FALSE(request->analysis.has_value());
  EXPECT_FALSE(request->fps.has_value());
  EXPECT_FALSE(request->end_card.has_value());
  EXPECT_EQ(request->options, RenderOptions{});
  EXPECT_EQ(request->width, 1080u);

  // With only shopName given, the end card's duration_ms is filled with 3000.
  const auto full = read_json_value<RenderRequest>(JsonValue::parse(
      request_text(R"(,"fps":30,"options":{"decoder":{"cpu":null}},"endCard":{"shopName":"Shop A"})")));
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->fps, 30u);
  EXPECT_EQ(full->options.decoder, RenderDecoder::cpu);
  ASSERT_TRUE(full->end_card.has_value());
  EXPECT_EQ(full->end_card->shop_name, "Shop A");
  EXPECT_EQ(full->end_card->duration_ms, 3000u);
}

}  // namespace
}  // namespace clipmora::testing_records
