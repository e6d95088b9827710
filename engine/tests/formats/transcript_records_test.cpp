/*
 * Tests the transcript records: Transcript, its segments and their words. Each is read from object
 * and array forms through both readers, and the cases spell out every refusal message. The pretty
 * file form and the compact wire line of a generic value are compared exactly. Probabilities that
 * are not finite are followed through both writers. Sample transcripts, including edge values,
 * must read back equal.
 */
#include "formats/transcript_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "support/record_checks.h"

namespace clipmora {
namespace {

using testing_records::check_record_reading;
using testing_records::expect_round_trip;
using testing_records::ReadingCase;
using testing_records::reads;
using testing_records::refused;

// The array form fixes the order language, languageProbability, segments, and every element is
// needed.
TEST(TranscriptRecords, Transcript) {
  const ReadingCase cases[] = {
      {R"({"language":"vi","languageProbability":0.98,"segments":[]})", reads, reads},
      {R"(["vi",1,[]])", reads, reads},
      refused(R"(["vi",1])", "invalid length 2, expected struct Transcript with 3 elements"),
      {R"(["vi",1,[],null])", "trailing characters", "invalid length 4, expected fewer elements in array"},
      // Names match exactly: `Language` is skipped like any undeclared member.
      refused(R"({"Language":"vi","languageProbability":1,"segments":[]})", "missing field `language`"),
      refused(R"({"language":"vi","languageProbability":null,"segments":[]})", "invalid type: null, expected f64"),
      refused(R"({"language":"vi","languageProbability":"0.9","segments":[]})",
              "invalid type: string \"0.9\", expected f64"),
      refused(R"({"language":"vi","languageProbability":1,"segments":null})",
              "invalid type: null, expected a sequence"),
      refused(R"({"language":"vi","languageProbability":1,"segments":{}})", "invalid type: map, expected a sequence"),
      {R"({"language":"vi","language":"en","languageProbability":1,"segments":[]})", "duplicate field `language`",
       reads},
      refused(R"("vi")", "invalid type: string \"vi\", expected struct Transcript"),
  };
  for (const auto& reading : cases) check_record_reading<Transcript>(reading);
  // An integer probability in the input reads as the double 1.0.
  EXPECT_EQ(read_json_text<Transcript>(R"(["vi",1,[]])")->language_probability, 1.0);
}

// Start and end times are not ordered, an extra confidence member is read, and id must be a
// non-negative integer literal.
TEST(TranscriptRecords, Segment) {
  const ReadingCase cases[] = {
      {R"({"id":0,"startMs":0,"endMs":900,"text":"Xin chào","words":[]})", reads, reads},
      {R"([3,900,100,"ngược",[]])", reads, reads},  // times are not compared
      {R"({"id":0,"startMs":0,"endMs":9,"text":"a","words":[],"confidence":0.5})", reads, reads},
      refused(R"([3,900,100,"a"])", "invalid length 4, expected struct TranscriptSegment with 5 elements"),
      refused(R"({"id":-1,"startMs":0,"endMs":9,"text":"a","words":[]})",
              "invalid value: integer `-1`, expected usize"),
      refused(R"({"id":1.5,"startMs":0,"endMs":9,"text":"a","words":[]})",
              "invalid type: floating point `1.5`, expected usize"),
      refused(R"({"id":1.0,"startMs":0,"endMs":9,"text":"a","words":[]})",
              "invalid type: floating point `1.0`, expected usize"),
      refused(R"({"id":1,"startMs":-5,"endMs":9,"text":"a","words":[]})", "invalid value: integer `-5`, expected u64"),
      refused(R"({"id":1,"startMs":0,"endMs":9,"text":"a"})", "missing field `words`"),
      refused(R"({"id":1,"startMs":0,"endMs":9,"text":"a","words":null})", "invalid type: null, expected a sequence"),
      refused(R"({"id":1,"startMs":0,"endMs":9,"text":"a","words":[[1,2,"w"]]})",
              "invalid length 3, expected struct TranscriptWord with 4 elements"),
  };
  for (const auto& reading : cases) check_record_reading<TranscriptSegment>(reading);
}

// probability is required but not range-checked: 2 and 0 both read.
TEST(TranscriptRecords, Word) {
  const ReadingCase cases[] = {
      {R"({"startMs":0,"endMs":400,"text":"Xin","probability":0.91})", reads, reads},
      {R"([0,400,"Xin",0])", reads, reads},
      {R"({"startMs":0,"endMs":400,"text":"Xin","probability":2,"speaker":"A"})", reads, reads},
      refused(R"({"startMs":0,"endMs":400,"text":"Xin"})", "missing field `probability`"),
      refused(R"({"startMs":0.5,"endMs":400,"text":"Xin","probability":1})",
              "invalid type: floating point `0.5`, expected u64"),
      refused(R"({"startMs":0,"endMs":400,"text":7,"probability":1})", "invalid type: integer `7`, expected a string"),
      refused(R"([0,400,"Xin"])", "invalid length 3, expected struct TranscriptWord with 4 elements"),
      refused(R"(1)", "invalid type: integer `1`, expected struct TranscriptWord"),
  };
  for (const auto& reading : cases) check_record_reading<TranscriptWord>(reading);
  // The array form equals the object form, with members in any order and 1 against 1.0.
  EXPECT_EQ(*read_json_text<TranscriptWord>(R"([0,400,"Xin",1])"),
            *read_json_text<TranscriptWord>(R"({"text":"Xin","probability":1.0,"endMs":400,"startMs":0})"));
}

// Two segments, one with two words and one with none, give the printers nested and empty lists;
// 0.8123 tests a fraction that must print as written.
Transcript sample_transcript() {
  return Transcript{"vi",
                    1.0,
                    {TranscriptSegment{0, 0, 900, "Xin chào", {{0, 400, "Xin", 0.8123}, {400, 900, "chào", 1.0}}},
                     TranscriptSegment{1, 1200, 1500, "Ừ", {}}}};
}

TEST(TranscriptRecords, PrettyFileForm) {
  // Doubles that are whole still print with .0, as in 1.0, and each nesting level adds two spaces.
  EXPECT_EQ(write_pretty_json(sample_transcript()), R"({
  "language": "vi",
  "languageProbability": 1.0,
  "segments": [
    {
      "id": 0,
      "startMs": 0,
      "endMs": 900,
      "text": "Xin chào",
      "words": [
        {
          "startMs": 0,
          "endMs": 400,
          "text": "Xin",
          "probability": 0.8123
        },
        {
          "startMs": 400,
          "endMs": 900,
          "text": "chào",
          "probability": 1.0
        }
      ]
    },
    {
      "id": 1,
      "startMs": 1200,
      "endMs": 1500,
      "text": "Ừ",
      "words": []
    }
  ]
})");
  EXPECT_EQ(write_pretty_json(Transcript{"vi", 0.5, {}}),
            "{\n  \"language\": \"vi\",\n  \"languageProbability\": 0.5,\n  \"segments\": []\n}");
}

TEST(TranscriptRecords, ValueFormOnTheWire) {
  Transcript transcript = sample_transcript();
  // Trimmed to one segment with one word to keep the expected line short.
  transcript.segments.pop_back();
  transcript.segments[0].words.pop_back();
  // On the wire a generic value's members come out in name order (endMs, id, startMs, text,
  // words), not in declared order, and 1.0 keeps its decimal point.
  EXPECT_EQ(write_wire_json(to_json_value(transcript)),
            R"({"language":"vi","languageProbability":1.0,"segments":[{"endMs":900,"id":0,"startMs":0,)"
            R"("text":"Xin chào","words":[{"endMs":400,"probability":0.8123,"startMs":0,"text":"Xin"}]}]})");
}

// Probabilities that are not numbers must not make a saved transcript
// unreadable: files hold 0.0, method results null.
TEST(TranscriptRecords, NonFiniteProbabilities) {
  Transcript transcript = sample_transcript();
  transcript.language_probability = std::nan("");
  transcript.segments[0].words[0].probability = -std::numeric_limits<double>::infinity();
  // The pretty text of NaN and of minus infinity reads back without error.
  const auto read_back = read_json_text<Transcript>(write_pretty_json(transcript));
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  EXPECT_EQ(read_back->language_probability, 0.0);
  // The sign of the infinity is not kept: it reads back as 0.0 like NaN.
  EXPECT_EQ(read_back->segments[0].words[0].probability, 0.0);

  const JsonValue value = to_json_value(transcript);
  // The generic value holds null at both places instead.
  EXPECT_TRUE(value["languageProbability"].is_null());
  EXPECT_TRUE(value["segments"][0]["words"][0]["probability"].is_null());
}

TEST(TranscriptRecords, RoundTrip) {
  // A default Transcript checks the empty language and empty segment list.
  expect_round_trip(sample_transcript());
  expect_round_trip(Transcript{});
  // Largest u64 start with end 0, a quote and a backslash that must be escaped, and 1e-300, a tiny
  // double that has to come back exact through text.
  expect_round_trip(TranscriptWord{std::numeric_limits<std::uint64_t>::max(), 0, "\"\\", 1e-300});
}

}  // namespace
}  // namespace clipmora
