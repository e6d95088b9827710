/*
 * Checks ArtifactEngine, which reads only transcriptEngineVersion from a cached analysis, skips
 * the other members, and takes 0 when the stamp is absent.
 */
#include <gtest/gtest.h>

#include "formats/artifact_engine.h"
#include "support/reading_check.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

TEST(ArtifactEngineRecords, StampOfACachedAnalysis) {
  // An empty object and an empty array both read with the default. The array form has one slot, so
  // [2,3] is refused. For text holding two values, such as {} {}, not_json stands in the second
  // outcome.
  const ReadingCase cases[] = {
      {R"({"transcriptEngineVersion":2,"schemaVersion":3,"sourcePath":"a","transcript":{"segments":[]}})", reads, reads},
      {"{}", reads, reads},
      {"[]", reads, reads},
      {"[2]", reads, reads},
      {"[2,3]", "trailing characters at line 1 column 4", "invalid length 2, expected fewer elements in array"},
      {R"({"transcriptEngineVersion":2,"transcriptEngineVersion":2})",
       "duplicate field `transcriptEngineVersion` at line 1 column 54", reads},
      {R"({"transcriptEngineVersion":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 37",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"transcriptEngineVersion":null})", "invalid type: null, expected u32 at line 1 column 31",
       "invalid type: null, expected u32"},
      {R"("x")", "invalid type: string \"x\", expected struct ArtifactEngine at line 1 column 3",
       "invalid type: string \"x\", expected struct ArtifactEngine"},
      {"{} {}", "trailing characters at line 1 column 4", not_json},
  };
  for (const auto& reading : cases) check_reading<ArtifactEngine>(reading);

  // The stamp is 0 when left out, and 2 when read from the one-element array.
  EXPECT_EQ(read_json_text<ArtifactEngine>("{\"schemaVersion\":3}")->transcript_engine_version, 0u);
  EXPECT_EQ(read_json_text<ArtifactEngine>("[2]")->transcript_engine_version, 2u);
  expect_round_trip(ArtifactEngine{2});
}

}  // namespace
}  // namespace clipmora::testing_records
