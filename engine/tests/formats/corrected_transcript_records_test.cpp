/*
 * Checks how AiCorrectedTranscript records, and lists of them, are read from JSON text and from
 * generic values. It also checks their pretty file text and compact wire text, and that they read
 * back unchanged. Each reading case pairs a text with the refusal expected from text reading and
 * the one expected from value reading, and check_record_reading compares both. correction_text
 * builds one record with a single member replaced or dropped. sample_correction is the record the
 * unchanged text must read into, so member faults and the good path are checked against the same
 * data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "formats/corrected_transcript.h"
#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "support/record_checks.h"

namespace clipmora {
namespace {

using testing_records::check_record_reading;
using testing_records::expect_round_trip;
using testing_records::object_text;
using testing_records::ReadingCase;
using testing_records::reads;
using testing_records::refused;

using Corrections = std::vector<AiCorrectedTranscript>;

// The member list that every unknown-field refusal quotes. It is in declaration order, which is
// also the element order of the array form in Lists.
constexpr std::string_view all_members =
    "one of `sourceId`, `segmentId`, `startMs`, `endMs`, `originalText`, `correctedText`, `subtitleText`, "
    "`changed`, `needsReview`, `confidence`, `reason`";

// With no name, every member keeps its sample value. A name with an empty value leaves that member
// out, and any other value replaces that member's JSON text.
std::string correction_text(std::string_view name = {}, std::string_view value = {}) {
  return object_text({{"sourceId", R"("0123456789abcdef")"},
                      {"segmentId", "2"},
                      {"startMs", "1000"},
                      {"endMs", "2500"},
                      {"originalText", R"("xin chao")"},
                      {"correctedText", R"("Xin chào")"},
                      {"subtitleText", R"("Xin chào")"},
                      {"changed", "true"},
                      {"needsReview", "false"},
                      {"confidence", "0.9"},
                      {"reason", R"("Thêm dấu")"}},
                     name, value);
}

// Field for field, the record that the unchanged correction_text reads into; Members and Lists
// compare against it.
const AiCorrectedTranscript sample_correction{"0123456789abcdef", 2,    1000,  2500, "xin chao", "Xin chào",
                                              "Xin chào",         true, false, 0.9,  "Thêm dấu"};

TEST(CorrectedTranscriptRecords, Members) {
  const std::string unknown_note = "unknown field `note`, expected " + std::string(all_members);
  struct MemberCase {
    std::string_view name;
    std::string_view value;  // empty: the member is left out
    std::optional<std::string_view> refusal;
  };
  // Only sourceId may be left out; segmentId and reason are required. segmentId must be a
  // non-negative whole number, changed refuses a string, and an empty reason string still reads.
  // SegmentId differs only in case and is still an unknown field.
  const MemberCase cases[] = {
      {"", "", reads},
      {"sourceId", "", reads},
      {"sourceId", "null", "invalid type: null, expected a string"},
      {"note", R"("x")", unknown_note},
      {"SegmentId", "2",
       "unknown field `SegmentId`, expected one of `sourceId`, `segmentId`, `startMs`, `endMs`, "
       "`originalText`, `correctedText`, `subtitleText`, `changed`, `needsReview`, `confidence`, "
       "`reason`"},
      {"segmentId", "", "missing field `segmentId`"},
      {"segmentId", "2.0", "invalid type: floating point `2.0`, expected u64"},
      {"segmentId", "-1", "invalid value: integer `-1`, expected u64"},
      {"confidence", "1", reads},
      {"confidence", "null", "invalid type: null, expected f64"},
      {"changed", R"("true")", "invalid type: string \"true\", expected a boolean"},
      {"reason", "", "missing field `reason`"},
      {"reason", R"("")", reads},
  };
  for (const auto& member : cases) {
    const std::string text = correction_text(member.name, member.value);
    // Each case expects the same refusal from text and from a generic value, so member faults must
    // read alike on both paths.
    check_record_reading<AiCorrectedTranscript>({text, member.refusal, member.refusal});
  }
  // The first missing member in declaration order is named.
  const std::string without_two = object_text({{"segmentId", "2"},
                                               {"startMs", "1"},
                                               {"endMs", "2"},
                                               {"originalText", R"("a")"},
                                               {"subtitleText", R"("a")"},
                                               {"changed", "true"},
                                               {"needsReview", "false"},
                                               {"confidence", "1"}});
  // sourceId is absent here too but may be left out, so correctedText is the first required member
  // missing, ahead of reason.
  check_record_reading<AiCorrectedTranscript>(refused(without_two, "missing field `correctedText`"));

  // A left-out sourceId reads as an empty string rather than being refused.
  const auto without_source = read_json_text<AiCorrectedTranscript>(correction_text("sourceId", ""));
  ASSERT_TRUE(without_source.ok());
  EXPECT_EQ(without_source->source_id, "");
  // The integer 1 is accepted for the f64 confidence and reads as 1.0.
  EXPECT_EQ(read_json_text<AiCorrectedTranscript>(correction_text("confidence", "1"))->confidence, 1.0);
  EXPECT_EQ(*read_json_text<AiCorrectedTranscript>(correction_text()), sample_correction);
}

TEST(CorrectedTranscriptRecords, Lists) {
  const std::string one = "[" + correction_text() + "]";
  // The list form may hold each record as an eleven-element array in declaration order, and ten
  // elements are refused. A twelfth element is refused differently: text reading calls it trailing
  // characters, while value reading counts the array as too long.
  const ReadingCase cases[] = {
      {"[]", reads, reads},
      {one, reads, reads},
      {R"([["0123456789abcdef",2,1000,2500,"xin chao","Xin chào","Xin chào",true,false,0.9,"Thêm dấu"]])", reads,
       reads},
      refused("null", "invalid type: null, expected a sequence"),
      refused("{}", "invalid type: map, expected a sequence"),
      refused("[5]", "invalid type: integer `5`, expected struct AiCorrectedTranscript"),
      refused(R"([["s",2,1000,2500,"a","b","c",true,false,0.9]])",
              "invalid length 10, expected struct AiCorrectedTranscript with 11 elements"),
      // `sourceId` may be left off an array's end, so an empty one misses `segmentId`.
      refused("[[]]", "invalid length 1, expected struct AiCorrectedTranscript with 11 elements"),
      {R"([["s",2,1000,2500,"a","b","c",true,false,0.9,"r",null]])", "trailing characters",
       "invalid length 12, expected fewer elements in array"},
  };
  for (const auto& reading : cases) check_record_reading<Corrections>(reading);
  EXPECT_EQ(*read_json_text<Corrections>(
                R"([["0123456789abcdef",2,1000,2500,"xin chao","Xin chào","Xin chào",true,false,0.9,"Thêm dấu"]])"),
            Corrections{sample_correction});
}

// The pretty form keeps declaration order and writes the whole-number confidence as 1.0. An empty
// list is written as [] on one line. The wire form sorts member names, so changed comes first and
// subtitleText last.
TEST(CorrectedTranscriptRecords, WrittenForms) {
  AiCorrectedTranscript correction = sample_correction;
  correction.source_id.clear();
  correction.confidence = 1;
  EXPECT_EQ(write_pretty_json(Corrections{correction}), R"([
  {
    "sourceId": "",
    "segmentId": 2,
    "startMs": 1000,
    "endMs": 2500,
    "originalText": "xin chao",
    "correctedText": "Xin chào",
    "subtitleText": "Xin chào",
    "changed": true,
    "needsReview": false,
    "confidence": 1.0,
    "reason": "Thêm dấu"
  }
])");
  EXPECT_EQ(write_pretty_json(Corrections{}), "[]");
  EXPECT_EQ(write_wire_json(to_json_value(correction)),
            R"({"changed":true,"confidence":1.0,"correctedText":"Xin chào","endMs":2500,"needsReview":false,)"
            R"("originalText":"xin chao","reason":"Thêm dấu","segmentId":2,"sourceId":"","startMs":1000,)"
            R"("subtitleText":"Xin chào"})");
}

// A confidence that is not a number must not make the saved project
// unreadable: the file holds 0.0, a method result null.
TEST(CorrectedTranscriptRecords, NonFiniteConfidence) {
  AiCorrectedTranscript correction = sample_correction;
  correction.confidence = std::nan("");
  const auto read_back = read_json_text<AiCorrectedTranscript>(write_pretty_json(correction));
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  EXPECT_EQ(read_back->confidence, 0.0);
  EXPECT_TRUE(to_json_value(correction)["confidence"].is_null());
}

// The list mixes the sample with a record that has an empty sourceId, a negative confidence and a
// newline in reason. It repeats the sample so that equal neighbours must also survive, and the
// empty list is checked as well.
TEST(CorrectedTranscriptRecords, RoundTrip) {
  AiCorrectedTranscript other = sample_correction;
  other.source_id.clear();
  other.confidence = -0.25;
  other.reason = "dòng 1\ndòng 2";
  expect_round_trip(Corrections{sample_correction, other, sample_correction});
  expect_round_trip(Corrections{});
}

}  // namespace
}  // namespace clipmora
