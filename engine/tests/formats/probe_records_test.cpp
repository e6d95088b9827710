/*
 * Checks how probe output is read: a list of ProbeStream, a ProbeFormat, and the ProbeOutput
 * holding both. Stream and format members are optional, unknown members are skipped, and each
 * record also reads from an array of its members in order. Numbers given where strings are
 * expected, such as frame rates, durations and sizes, are refused.
 */
#include "formats/probe_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/json_record.h"
#include "support/record_checks.h"

namespace clipmora {
namespace {

using testing_records::check_record_reading;
using testing_records::expect_round_trip;
using testing_records::ReadingCase;
using testing_records::reads;
using testing_records::refused;

using Streams = std::vector<ProbeStream>;

TEST(ProbeRecords, Streams) {
  // Extra members such as index, tags and disposition are skipped, and width may be null. The
  // array form needs all six elements, even when null. Frame rates stay strings such as
  // "30000/1001". On the duplicate codec_type, the two readings differ.
  const ReadingCase cases[] = {
      {"[]", reads, reads},
      {R"([{"index":0,"codec_type":"video","codec_name":"h264","width":1080,"height":1920,)"
       R"("avg_frame_rate":"30000/1001","r_frame_rate":"30/1","tags":{"language":"und"},"disposition":{"default":1}}])",
       reads, reads},
      {R"([{"codec_type":"audio","codec_name":"aac","width":null}])", reads, reads},
      {R"([[null,null,null,null,null,null]])", reads, reads},
      refused(R"([["video","h264",1,2,"30/1"]])", "invalid length 5, expected struct ProbeStream with 6 elements"),
      refused("null", "invalid type: null, expected a sequence"),
      refused("{}", "invalid type: map, expected a sequence"),
      refused(R"([{"width":-1}])", "invalid value: integer `-1`, expected u32"),
      refused(R"([{"width":1.5}])", "invalid type: floating point `1.5`, expected u32"),
      refused(R"([{"height":4294967296}])", "invalid value: integer `4294967296`, expected u32"),
      refused(R"([{"avg_frame_rate":30}])", "invalid type: integer `30`, expected a string"),
      refused(R"([{"codec_type":1}])", "invalid type: integer `1`, expected a string"),
      {R"([{"codec_type":"video","codec_type":"audio"}])", "duplicate field `codec_type`", reads},
  };
  for (const auto& reading : cases) check_record_reading<Streams>(reading);

  const auto audio = read_json_text<Streams>(R"([{"codec_type":"audio","codec_name":"aac","width":null}])");
  ASSERT_TRUE(audio.ok());
  // Members left out of the text and members given as null both end as empty optionals.
  EXPECT_EQ(audio->at(0), (ProbeStream{"audio", "aac", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(ProbeRecords, FormatAndOutput) {
  // duration and size are read as strings, so 12.3 and 123 are refused. An empty object reads, and
  // the array form needs both elements.
  const ReadingCase formats[] = {
      {R"({"filename":"a.mp4","duration":"12.345000","size":"123456","tags":{}})", reads, reads},
      {R"({})", reads, reads},
      {R"(["1.0",null])", reads, reads},
      refused(R"(["1.0"])", "invalid length 1, expected struct ProbeFormat with 2 elements"),
      refused(R"({"duration":12.3})", "invalid type: floating point `12.3`, expected a string"),
      refused(R"({"size":123})", "invalid type: integer `123`, expected a string"),
  };
  for (const auto& reading : formats) check_record_reading<ProbeFormat>(reading);

  // streams and format are required and format may not be null, while unknown members such as
  // programs are skipped. Text after the object fails the first reading; the second expects
  // not_json.
  const ReadingCase outputs[] = {
      {R"({"streams":[],"format":{"duration":"1.0"}})", reads, reads},
      {R"({"programs":[],"streams":[{"codec_type":"video"}],"format":{}})", reads, reads},
      refused(R"({"streams":[]})", "missing field `format`"),
      refused(R"({"format":{}})", "missing field `streams`"),
      refused(R"({"streams":[],"format":null})", "invalid type: null, expected struct ProbeFormat"),
      {R"({"streams":[],"format":{}} x)", "trailing characters", testing_records::not_json},
  };
  for (const auto& reading : outputs) check_record_reading<ProbeOutput>(reading);

  // Includes a default stream and an empty size, so empty optionals round-trip too.
  expect_round_trip(ProbeOutput{{ProbeStream{"video", "h264", 1080, 1920, "30000/1001", "30/1"}, ProbeStream{}},
                                ProbeFormat{"12.345000", std::nullopt}});
}

}  // namespace
}  // namespace clipmora
