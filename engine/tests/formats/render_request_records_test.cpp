#include <gtest/gtest.h>

#include "formats/render_request.h"
#include "support/reading_check.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

TEST(RenderOptionsRecords, Reading) {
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
  for (const auto& reading : cases) check_reading<RenderOptions>(reading);
}

TEST(RenderOptionsRecords, MembersLeftOutTakeTheirDefaults) {
  const RenderOptions defaults{false, false, true, true, true, true, false, RenderDecoder::automatic};
  EXPECT_EQ(RenderOptions{}, defaults);
  for (const std::string_view text : {"{}", "[]"}) EXPECT_EQ(*read_json_text<RenderOptions>(text), defaults);
  EXPECT_EQ(read_json_text<RenderOptions>("[true,true]")->normalize_audio, true);
  EXPECT_EQ(read_json_text<RenderOptions>("{\"decoder\":{\"cpu\":null}}")->decoder, RenderDecoder::cpu);
  EXPECT_EQ(read_json_value<RenderOptions>(JsonValue::parse(R"({"decoder":"d3d12va","endCard":true})"))->decoder,
            RenderDecoder::d3d12va);
}

TEST(RenderOptionsRecords, WrittenOptionsReadBack) {
  EXPECT_EQ(to_json_value(RenderOptions{})["decoder"], "auto");
  RandomMembers random(2104);
  const RenderDecoder all_decoders[] = {RenderDecoder::automatic, RenderDecoder::d3d11va, RenderDecoder::d3d12va,
                                        RenderDecoder::cuda, RenderDecoder::cpu};
  for (int i = 0; i < generated_records; ++i) {
    expect_written_record_reads_back(RenderOptions{random.flag(), random.flag(), random.flag(), random.flag(),
                                                   random.flag(), random.flag(), random.flag(),
                                                   all_decoders[random.below(std::size(all_decoders))]});
  }
}

}  // namespace
}  // namespace clipmora::testing_records
