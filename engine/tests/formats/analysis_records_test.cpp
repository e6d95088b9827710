/*
 * Checks the analysis records: the raw per-source analysis read from a cache file, the analyzed
 * source that pairs it with its media source and a cache-hit flag, and the project analysis that
 * lists those. raw_analysis_text builds a full cache-file object and lets one member be replaced,
 * added or left out, so each case changes one thing. Further tests pin the exact cache file text
 * with its engine stamp, the member order of the pretty and wire forms, and round trips.
 */
#include "formats/analysis_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// A transcript with no segments, reused inside each cache-file text.
constexpr std::string_view transcript_text = R"({"language":"vi","languageProbability":1,"segments":[]})";
// A media source in its eleven-element array form, reused inside each analyzed-source text.
constexpr std::string_view source_text =
    R"(["0123456789abcdef","/v/a.mp4","a.mp4",1000,1080,1920,30,"h264",null,false,10])";

// With the default empty name the text is the base object, whose first member is the stamp
// transcriptEngineVersion, ahead of the record's own members.
std::string raw_analysis_text(std::string_view name = {}, std::string_view value = {}) {
  return object_text({{"transcriptEngineVersion", "2"},
                      {"schemaVersion", "3"},
                      {"sourcePath", R"("/v/a.mp4")"},
                      {"sourceFingerprint", R"("fp")"},
                      {"model", R"("small")"},
                      {"transcriptCompleted", "true"},
                      {"transcript", transcript_text}},
                     name, value);
}

TEST(AnalysisRecords, RawMediaAnalysis) {
  // One change to the base text, with the refusal expected in both outcomes, or reads where the
  // text is accepted.
  struct MemberCase {
    std::string_view name;
    std::string_view value;  // empty: the member is left out
    std::optional<std::string_view> refusal;
  };
  // schemaVersion accepts 0, since its only bound is u32. transcriptCompleted must be a boolean,
  // so 1 is refused. transcript is required and may not be null.
  const MemberCase cases[] = {
      {"", "", reads},
      // The engine stamps of the cache file are not members: they are skipped.
      {"transcriptEngine", R"({"name":"whisper.cpp"})", reads},
      {"transcriptEngineVersion", "", reads},
      {"transcriptCompleted", "", "missing field `transcriptCompleted`"},
      {"transcriptCompleted", "1", "invalid type: integer `1`, expected a boolean"},
      {"transcript", "", "missing field `transcript`"},
      {"transcript", "null", "invalid type: null, expected struct Transcript"},
      {"schemaVersion", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"schemaVersion", "0", reads},
      {"model", "null", "invalid type: null, expected a string"},
  };
  for (const auto& member : cases) {
    const std::string text = raw_analysis_text(member.name, member.value);
    // The same expectation is used for both outcomes of each built text.
    check_record_reading<RawMediaAnalysis>({text, member.refusal, member.refusal});
  }
  // Missing members are named in declaration order.
  check_record_reading<RawMediaAnalysis>(refused(
      R"({"schemaVersion":3,"sourceFingerprint":"f","transcriptCompleted":true})", "missing field `sourcePath`"));

  // In array form the stamp has no slot: six elements run from schemaVersion to transcript, and
  // the transcript is itself an array.
  const ReadingCase arrays[] = {
      {R"([3,"/v/a.mp4","fp","small",true,["vi",1,[]]])", reads, reads},
      {R"([3,"/v/a.mp4","fp","small",true,["vi",1,[]],7])", "trailing characters",
       "invalid length 7, expected fewer elements in array"},
      refused(R"([3,"/v/a.mp4","fp","small",true])",
              "invalid length 5, expected struct RawMediaAnalysis with 6 elements"),
  };
  for (const auto& reading : arrays) check_record_reading<RawMediaAnalysis>(reading);
  // The array form and the base object read to equal records, so the stamp in the object adds
  // nothing to the record.
  EXPECT_EQ(*read_json_text<RawMediaAnalysis>(R"([3,"/v/a.mp4","fp","small",true,["vi",1,[]]])"),
            *read_json_text<RawMediaAnalysis>(raw_analysis_text()));
}

TEST(AnalysisRecords, AnalyzedSourceAndProjectAnalysis) {
  const std::string analysis = raw_analysis_text();
  const std::string analyzed = object_text({{"source", source_text}, {"analysis", analysis}, {"cacheHit", "true"}});
  const std::string without_hit = object_text({{"source", source_text}, {"analysis", analysis}});
  const std::string wrong_source = object_text({{"source", R"("x")"}, {"analysis", analysis}, {"cacheHit", "true"}});
  const std::string extra =
      object_text({{"note", "[]"}, {"source", source_text}, {"analysis", analysis}, {"cacheHit", "false"}});
  // AnalyzedSource skips an undeclared member such as note, but needs cacheHit. source must be a
  // MediaSource, so a plain string is refused.
  const ReadingCase cases[] = {
      {analyzed, reads, reads},
      {extra, reads, reads},
      refused(without_hit, "missing field `cacheHit`"),
      refused(wrong_source, "invalid type: string \"x\", expected struct MediaSource"),
      refused("[]", "invalid length 0, expected struct AnalyzedSource with 3 elements"),
  };
  for (const auto& reading : cases) check_record_reading<AnalyzedSource>(reading);

  // The project wraps the analyzed source in sources. Its array form puts schemaVersion first, and
  // both forms read to the same value.
  const std::string project = R"({"schemaVersion":1,"sources":[)" + analyzed + "]}";
  const std::string as_array = R"([1,[)" + analyzed + "]]";
  const ReadingCase projects[] = {
      {project, reads, reads},
      {as_array, reads, reads},
      {R"({"schemaVersion":1,"sources":[]})", reads, reads},
      refused(R"({"schemaVersion":1})", "missing field `sources`"),
      refused(R"({"schemaVersion":1,"sources":{}})", "invalid type: map, expected a sequence"),
      refused(R"({"schemaVersion":1,"sources":[1]})", "invalid type: integer `1`, expected struct AnalyzedSource"),
      refused("null", "invalid type: null, expected struct ProjectAnalysis"),
  };
  for (const auto& reading : projects) check_record_reading<ProjectAnalysis>(reading);
  EXPECT_EQ(*read_json_text<ProjectAnalysis>(project), *read_json_text<ProjectAnalysis>(as_array));
}

ProjectAnalysis sample_analysis() {
  // Every media field is set and the transcript has one segment with one word, so nested members
  // reach the writers.
  const MediaSource source{"0123456789abcdef", "/v/a.mp4", "a.mp4", 1000, 1080, 1920, 30, "h264", "aac", true, 10};
  const Transcript transcript{"vi", 0.75, {TranscriptSegment{0, 0, 900, "Chào", {{0, 900, "Chào", 0.5}}}}};
  return ProjectAnalysis{
      1, {AnalyzedSource{source, RawMediaAnalysis{3, "/v/a.mp4", "fp", "small", true, transcript}, true}}};
}

TEST(AnalysisRecords, CacheFileLayout) {
  const RawMediaAnalysis analysis{3, "/v/a.mp4", "fp", "small", true, Transcript{"vi", 1.0, {}}};
  // The cache writer puts transcriptEngineVersion 2 ahead of the record's members and writes the
  // probability 1.0 with its decimal point. Reading the file back skips the stamp and gives the
  // record unchanged.
  const std::string file = write_analysis_cache_json(analysis);
  EXPECT_EQ(file, R"({
  "transcriptEngineVersion": 2,
  "schemaVersion": 3,
  "sourcePath": "/v/a.mp4",
  "sourceFingerprint": "fp",
  "model": "small",
  "transcriptCompleted": true,
  "transcript": {
    "language": "vi",
    "languageProbability": 1.0,
    "segments": []
  }
})");
  const auto read_back = read_json_text<RawMediaAnalysis>(file);
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  EXPECT_EQ(*read_back, analysis);
}

TEST(AnalysisRecords, MemberOrderOfEachForm) {
  const ProjectAnalysis analysis = sample_analysis();
  const std::string file = write_pretty_json(analysis);
  // The pretty form keeps declaration order, so source, analysis and cacheHit must appear in that
  // order.
  const auto source_at = file.find("\"source\": {");
  const auto analysis_at = file.find("\"analysis\": {");
  const auto hit_at = file.find("\"cacheHit\": true");
  ASSERT_NE(hit_at, std::string::npos);
  EXPECT_LT(source_at, analysis_at);
  EXPECT_LT(analysis_at, hit_at);
  // The value form never carries the stamp; its members come out sorted.
  EXPECT_EQ(file.find("transcriptEngineVersion"), std::string::npos);
  // Because the wire form sorts member names, analysis comes before cacheHit and source. Inside
  // the analysis, model comes first and transcriptCompleted last.
  const std::string wire = write_wire_json(to_json_value(analysis));
  EXPECT_TRUE(wire.starts_with(R"({"schemaVersion":1,"sources":[{"analysis":{"model":"small","schemaVersion":3,)"
                               R"("sourceFingerprint":"fp","sourcePath":"/v/a.mp4","transcript":{)"))
      << wire;
  EXPECT_NE(wire.find(R"(},"transcriptCompleted":true},"cacheHit":true,"source":{"audioCodec":"aac",)"),
            std::string::npos)
      << wire;
}

TEST(AnalysisRecords, RoundTrip) {
  expect_round_trip(sample_analysis());
  // A default project with no sources must round-trip as well.
  expect_round_trip(ProjectAnalysis{});
}

}  // namespace
}  // namespace clipmora
