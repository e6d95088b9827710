/*
 * Checks reading and writing of AnalysisConfig: whisperModel is required, while language and force
 * fall back to no value and false when left out, in both object and array form.
 */
#include <gtest/gtest.h>

#include <optional>

#include "formats/analysis_config.h"
#include "json/json_record.h"
#include "support/record_checks.h"

namespace clipmora {
namespace {

using testing_records::check_record_reading;
using testing_records::expect_round_trip;
using testing_records::ReadingCase;
using testing_records::reads;
using testing_records::refused;

TEST(AnalysisConfigRecords, Reading) {
  // In array form the elements follow whisperModel, language and force. Only the first is needed,
  // and a fourth element is refused. language may be null, but force and whisperModel may not.
  const ReadingCase cases[] = {
      {R"({"whisperModel":"small"})", reads, reads},
      {R"({"whisperModel":"small","language":"en","force":true})", reads, reads},
      {R"({"whisperModel":"small","language":null})", reads, reads},
      {R"(["small",null])", reads, reads},
      {R"(["small","vi",true])", reads, reads},
      refused(R"(["small"])", "invalid length 1, expected struct AnalysisConfig with 3 elements"),
      {R"(["small",null,false,1])", "trailing characters", "invalid length 4, expected fewer elements in array"},
      refused(R"({})", "missing field `whisperModel`"),
      refused(R"({"language":"vi"})", "missing field `whisperModel`"),
      // Strict: refused on the undeclared member, although `whisperModel` is valid.
      refused(R"({"whisperModel":"small","model":"x"})",
              "unknown field `model`, expected one of `whisperModel`, `language`, `force`"),
      refused(R"({"model":"x"})", "unknown field `model`, expected one of `whisperModel`, `language`, `force`"),
      refused(R"({"whisperModel":"small","force":null})", "invalid type: null, expected a boolean"),
      refused(R"({"whisperModel":null})", "invalid type: null, expected a string"),
      refused("null", "invalid type: null, expected struct AnalysisConfig"),
  };
  for (const auto& reading : cases) check_record_reading<AnalysisConfig>(reading);

  // Both short forms give this default record. The round trips cover a fully set record and the
  // defaults.
  const AnalysisConfig defaults{"small", std::nullopt, false};
  EXPECT_EQ(*read_json_text<AnalysisConfig>(R"({"whisperModel":"small"})"), defaults);
  EXPECT_EQ(*read_json_text<AnalysisConfig>(R"(["small",null])"), defaults);
  expect_round_trip(AnalysisConfig{"large-v3", "en", true});
  expect_round_trip(defaults);
}

}  // namespace
}  // namespace clipmora
