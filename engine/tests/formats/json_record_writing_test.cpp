/*
 * Checks the two ways a record becomes JSON text. write_pretty_json gives indented file text with
 * record members in declaration order. to_json_value builds a value that write_wire_json prints
 * compactly with every object's keys sorted. In both forms, maps and nested JSON values come out
 * sorted by key, and non-finite floats become null.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "support/record_round_trip.h"
#include "support/test_records.h"

namespace clipmora::testing_records {
namespace {

// Map and JSON inputs are given out of key order (b before a, z before a), so the expected texts
// show that writing sorts them. The name carries quotes and non-ASCII letters to exercise
// escaping.
Kinds sample_kinds() {
  return Kinds{
      "Tên \"mới\"",
      100,
      -500,
      30.0,
      true,
      Provider::qwen,
      {"a", "b"},
      {{"b", "2"}, {"a", "1"}},
      {{Provider::openai, 2}, {Provider::gemini, 1}},
      {Sentence{1, 2, 3, "câu"}},
      std::nullopt,
      JsonValue::parse(R"({"z":1,"a":[]})"),
      Only::only,
  };
}

TEST(JsonRecordWriting, PrettyFileFormInDeclarationOrder) {
  // The whole float 30.0 keeps its decimal point, and the empty switches optional is written as
  // null rather than left out.
  EXPECT_EQ(write_pretty_json(sample_kinds()), R"({
  "name": "Tên \"mới\"",
  "percent": 100,
  "offsetMs": -500,
  "ratio": 30.0,
  "enabled": true,
  "provider": "qwen",
  "tags": [
    "a",
    "b"
  ],
  "scripts": {
    "a": "1",
    "b": "2"
  },
  "usage": {
    "gemini": 1,
    "openai": 2
  },
  "sentences": [
    {
      "id": 1,
      "startMs": 2,
      "endMs": 3,
      "text": "câu"
    }
  ],
  "switches": null,
  "extra": {
    "a": [],
    "z": 1
  },
  "only": "only"
})");
}

TEST(JsonRecordWriting, PrettyEmptiesAndNonFiniteNumbers) {
  Kinds kinds{};
  // NaN has no JSON number form, so the pretty writer puts null in its place.
  kinds.ratio = std::nan("");
  // An engaged but default Switches is written in full, its own empty provider included as null.
  kinds.switches = Switches{};
  EXPECT_EQ(write_pretty_json(kinds), R"({
  "name": "",
  "percent": 0,
  "offsetMs": 0,
  "ratio": null,
  "enabled": false,
  "provider": "gemini",
  "tags": [],
  "scripts": {},
  "usage": {},
  "sentences": [],
  "switches": {
    "burnSubtitles": false,
    "normalizeAudio": true,
    "cutMode": "keep-speech",
    "provider": null
  },
  "extra": null,
  "only": "only"
})");
}

TEST(JsonRecordWriting, MembersOfARecordInsideALargerDocument) {
  JsonPrettyWriter writer;
  writer.begin_object();
  writer.key("stamp");
  writer.unsigned_number(2);
  // Adds the record's members to the object already open in writer, without braces of its own, so
  // they follow "stamp" at the same depth.
  write_json_members(writer, StoragePair{1, "/a"});
  writer.end_object();
  EXPECT_EQ(writer.take(), "{\n  \"stamp\": 2,\n  \"schemaVersion\": 1,\n  \"rootDirectory\": \"/a\"\n}");
}

TEST(JsonRecordWriting, ValueFormHasEveryMemberAndReachesTheWireSorted) {
  const JsonValue value = to_json_value(sample_kinds());
  // Unsigned and signed members keep distinct number kinds in the value.
  EXPECT_TRUE(value["percent"].is_number_unsigned());
  EXPECT_TRUE(value["offsetMs"].is_number_integer());
  EXPECT_TRUE(value["switches"].is_null());
  // The wire text sorts the record's own members too, so the order here is alphabetical rather
  // than declaration order.
  EXPECT_EQ(write_wire_json(value),
            R"({"enabled":true,"extra":{"a":[],"z":1},"name":"Tên \"mới\"","offsetMs":-500,"only":"only",)"
            R"("percent":100,"provider":"qwen","ratio":30.0,"scripts":{"a":"1","b":"2"},)"
            R"("sentences":[{"endMs":3,"id":1,"startMs":2,"text":"câu"}],"switches":null,"tags":["a","b"],)"
            R"("usage":{"gemini":1,"openai":2}})");
  Kinds not_finite{};
  not_finite.ratio = INFINITY;
  EXPECT_TRUE(to_json_value(not_finite)["ratio"].is_null());
}

TEST(JsonRecordWriting, WrittenRecordsReadBack) {
  expect_round_trip(sample_kinds());

  // A member with its own rule writes what it reads.
  const Secret secret{"a", "k"};
  // Secret's value has its own writing rule that puts "v1:" before it; reading the pretty text
  // must reverse that and give back an equal Secret.
  EXPECT_EQ(write_wire_json(to_json_value(secret)), R"({"id":"a","value":"v1:k"})");
  EXPECT_EQ(*read_json_text<Secret>(write_pretty_json(secret)), secret);
}

}  // namespace
}  // namespace clipmora::testing_records
