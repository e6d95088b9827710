/*
 * Checks the InstalledTools file: a map from tool id to an InstalledTool holding a version and a
 * bin directory. It is read from text or a generic value, written as pretty text and read back.
 * The outer record skips unknown members and accepts an absent tools map, while each tool needs
 * both version and binDir. Nested refusals give a line and column in text, and a path such as
 * tools["ffmpeg"] from a value.
 */
#include <gtest/gtest.h>

#include "formats/installed_tools.h"
#include "support/reading_check.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

TEST(InstalledToolsRecords, Reading) {
  // An unknown top-level member such as written is skipped. A tool may be an object or a
  // two-element array, and the whole record may be an array holding the map. A repeated member, at
  // either level, fails text reading only.
  const ReadingCase cases[] = {
      {"{}", reads, reads},
      {"[]", reads, reads},
      {R"({"tools":{}})", reads, reads},
      {R"({"tools":{"ffmpeg":{"version":"7.1","binDir":"C:\\tools\\ffmpeg\\bin"}},"written":"x"})", reads, reads},
      {R"({"tools":{"ffmpeg":["7.1","/t/ffmpeg"]}})", reads, reads},
      {R"([{"ffmpeg":{"version":"7.1","binDir":"/t"}}])", reads, reads},
      // A tool's undeclared members are skipped, whatever they hold.
      {R"({"tools":{"ffmpeg":{"version":"7.1","sha":{"a":[1]},"binDir":"/t"}}})", reads, reads},
      {R"({"tools":{"ffmpeg":{"version":"7.1"}}})", "missing field `binDir` at line 1 column 36",
       "missing field `binDir` at `tools[\"ffmpeg\"]`"},
      {R"({"tools":{"ffmpeg":["7.1"]}})",
       "invalid length 1, expected struct InstalledTool with 2 elements at line 1 column 26",
       "invalid length 1, expected struct InstalledTool with 2 elements at `tools[\"ffmpeg\"]`"},
      {R"({"tools":{"ffmpeg":{"version":"7.1","binDir":7}}})",
       "invalid type: integer `7`, expected path string at line 1 column 46",
       "invalid type: integer `7`, expected path string at `tools[\"ffmpeg\"].binDir`"},
      {R"({"tools":{"ffmpeg":{"version":"7.1","binDir":"/t","version":"7.2"}}})",
       "duplicate field `version` at line 1 column 59", reads},
      {R"({"tools":null})", "invalid type: null, expected a map at line 1 column 13",
       "invalid type: null, expected a map"},
      {R"({"tools":{},"tools":{}})", "duplicate field `tools` at line 1 column 19", reads},
      {R"({"tools":{}} ,)", "trailing characters at line 1 column 14", not_json},
  };
  for (const auto& reading : cases) check_reading<InstalledTools>(reading);

  // An id named twice keeps its later entry.
  const auto twice =
      read_json_text<InstalledTools>(R"({"tools":{"ffmpeg":["1","/a"],"whisper":["2","/w"],"ffmpeg":["3","/b"]}})");
  ASSERT_TRUE(twice.ok()) << twice.error();
  // The map is keyed by id, so the later ffmpeg entry replaces the earlier one while whisper
  // stays.
  EXPECT_EQ(twice->tools, (std::map<std::string, InstalledTool>{{"ffmpeg", {"3", "/b"}}, {"whisper", {"2", "/w"}}}));
}

// In the last case the ids sort as B (0x42), then b (0x62), then á, whose first byte is 0xC3.
TEST(InstalledToolsRecords, FileText) {
  // With no tools the map is still written, as an empty object on one line.
  EXPECT_EQ(write_pretty_json(InstalledTools{}), "{\n  \"tools\": {}\n}");

  // One entry makes eight lines; backslashes of Windows paths are doubled.
  EXPECT_EQ(write_pretty_json(InstalledTools{{{"ffmpeg", {"7.1", "C:\\data\\tools\\ffmpeg\\bin"}}}}), R"({
  "tools": {
    "ffmpeg": {
      "version": "7.1",
      "binDir": "C:\\data\\tools\\ffmpeg\\bin"
    }
  }
})");

  // Ids come in ascending byte order.
  EXPECT_EQ(write_pretty_json(InstalledTools{{{"b", {"1", "/b"}}, {"B", {"1", "/B"}}, {"\xc3\xa1", {"1", "/x"}}}}),
            R"({
  "tools": {
    "B": {
      "version": "1",
      "binDir": "/B"
    },
    "b": {
      "version": "1",
      "binDir": "/b"
    },
    "á": {
      "version": "1",
      "binDir": "/x"
    }
  }
})");
}

TEST(InstalledToolsRecords, WrittenListsReadBack) {
  RandomMembers random(7101);
  for (int i = 0; i < generated_records; ++i) {
    InstalledTools installed;
    for (auto tools = random.below(4); tools > 0; --tools) {
      // insert_or_assign lets a repeated generated id replace its earlier tool, so the record
      // written holds the same entries the map reads back into.
      installed.tools.insert_or_assign(random.text(), InstalledTool{random.text(), random.text()});
    }
    expect_round_trip(installed);
  }
}

}  // namespace
}  // namespace clipmora::testing_records
