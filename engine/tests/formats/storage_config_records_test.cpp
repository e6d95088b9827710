/*
 * Tests reading StorageConfig through both readers and writing its pretty file form. Reading
 * checks only the kinds of its two members, so an unusual schema version or an empty root is
 * accepted.
 */
#include <gtest/gtest.h>

#include "json/json_record.h"
#include "formats/storage_config.h"
#include "support/record_checks.h"

namespace clipmora {
namespace {

using testing_records::check_record_reading;
using testing_records::expect_round_trip;
using testing_records::not_json;
using testing_records::ReadingCase;
using testing_records::reads;
using testing_records::refused;

TEST(StorageConfigRecords, Reading) {
  // A duplicate member is refused by the text reader only; text with trailing content is not JSON,
  // so its value check is skipped.
  const ReadingCase cases[] = {
      {R"({"schemaVersion":1,"rootDirectory":"D:\\Clipmora"})", reads, reads},
      {R"([1,"/data"])", reads, reads},
      // The storage code checks the values; reading checks kinds only.
      {R"({"schemaVersion":7,"rootDirectory":""})", reads, reads},
      refused(R"({"schemaVersion":1,"rootDirectory":"/data","backup":true})",
              "unknown field `backup`, expected `schemaVersion` or `rootDirectory`"),
      refused(R"({"schemaVersion":1})", "missing field `rootDirectory`"),
      refused(R"({"schemaVersion":1,"rootDirectory":null})", "invalid type: null, expected a string"),
      refused(R"([1])", "invalid length 1, expected struct StorageConfig with 2 elements"),
      {R"({"schemaVersion":1,"schemaVersion":1,"rootDirectory":"/d"})", "duplicate field `schemaVersion`", reads},
      {R"({"schemaVersion":1,"rootDirectory":"/d"} {})", "trailing characters", not_json},
  };
  for (const auto& reading : cases) check_record_reading<StorageConfig>(reading);
}

TEST(StorageConfigRecords, FileForm) {
  // The value holds four backslashes, and the file doubles each, giving eight.
  const StorageConfig config{1, "\\\\?\\D:\\Clipmora"};
  EXPECT_EQ(write_pretty_json(config),
            "{\n  \"schemaVersion\": 1,\n  \"rootDirectory\": \"\\\\\\\\?\\\\D:\\\\Clipmora\"\n}");
  // Then each writer's output must read back equal.
  expect_round_trip(config);
}

}  // namespace
}  // namespace clipmora
