/*
 * Checks EndCard, whose five members may all be left out. It is read from text and from generic
 * values with exact refusals, takes defaults for left-out members, writes its pretty file text,
 * and reads back what it writes. Refusals from text carry a line and column, and those from a
 * value do not. not_json stands in the value column where the text is not JSON at all.
 */
#include <gtest/gtest.h>

#include "formats/end_card.h"
#include "support/reading_check.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

TEST(EndCardRecords, Reading) {
  const ReadingCase cases[] = {
      {"{}", reads, reads},
      {"[]", reads, reads},
      {" {\"shopName\":\"Tiệm Hoa\"}\n", reads, reads},
      {"[\"a\",\"b\",\"c\",\"d\",100]", reads, reads},
      // Every member is optional, so any array up to five elements reads.
      {"[\"a\",\"b\"]", reads, reads},
      {"[\"a\",\"b\",\"c\",\"d\",100,1]", "trailing characters at line 1 column 22",
       "invalid length 6, expected fewer elements in array"},
      {"{\"shopName\":\"a\",\"logo\":\"x.png\"}",
       "unknown field `logo`, expected one of `shopName`, `phone`, `address`, `note`, `durationMs` at line 1 column 22",
       "unknown field `logo`, expected one of `shopName`, `phone`, `address`, `note`, `durationMs`"},
      {"{\"shopName\":\"a\",\"shopName\":\"b\"}", "duplicate field `shopName` at line 1 column 26", reads},
      {"{\"phone\":null}", "invalid type: null, expected a string at line 1 column 13",
       "invalid type: null, expected a string"},
      {"{\"durationMs\":null}", "invalid type: null, expected u64 at line 1 column 18",
       "invalid type: null, expected u64"},
      {"{\"durationMs\":-1}", "invalid value: integer `-1`, expected u64 at line 1 column 16",
       "invalid value: integer `-1`, expected u64"},
      {"{\"durationMs\":1.5}", "invalid type: floating point `1.5`, expected u64 at line 1 column 17",
       "invalid type: floating point `1.5`, expected u64"},
      {"\"card\"", "invalid type: string \"card\", expected struct EndCard at line 1 column 6",
       "invalid type: string \"card\", expected struct EndCard"},
      {"null", "invalid type: null, expected struct EndCard at line 1 column 4",
       "invalid type: null, expected struct EndCard"},
      // The file must hold the card and nothing more: an empty file is no card.
      {"", "EOF while parsing a value at line 1 column 0", not_json},
      {"{} x", "trailing characters at line 1 column 4", not_json},
  };
  for (const auto& reading : cases) check_reading<EndCard>(reading);
}

TEST(EndCardRecords, MembersLeftOutTakeTheirDefaults) {
  // A left-out durationMs becomes 3000 and each left-out text becomes empty.
  EXPECT_EQ(*read_json_text<EndCard>("{}"), (EndCard{"", "", "", "", 3000}));
  EXPECT_EQ(*read_json_text<EndCard>("{\"shopName\":\"Tiệm Hoa\"}"), (EndCard{"Tiệm Hoa", "", "", "", 3000}));
  // A short array fills the leading members in declaration order, and the rest take their
  // defaults.
  EXPECT_EQ(*read_json_text<EndCard>("[\"a\",\"b\"]"), (EndCard{"a", "b", "", "", 3000}));
  // Reading applies no saving rule: short durations, braces and blanks stay.
  EXPECT_EQ(*read_json_text<EndCard>("{\"durationMs\":100,\"note\":\" {x} \"}"), (EndCard{"", "", "", " {x} ", 100}));
}

TEST(EndCardRecords, FileText) {
  // The quotes and the backslash are escaped in the file text, while the Vietnamese letters are
  // written unescaped, and an empty note is still written.
  const EndCard card{"Tiệm \"Hoa\"", "0909 123 456", "12 Lê Lợi\\Q1", "", 1500};
  EXPECT_EQ(write_pretty_json(card), R"({
  "shopName": "Tiệm \"Hoa\"",
  "phone": "0909 123 456",
  "address": "12 Lê Lợi\\Q1",
  "note": "",
  "durationMs": 1500
})");
}

TEST(EndCardRecords, WrittenCardsReadBack) {
  expect_round_trip(EndCard{});
  // Besides the default card, each of generated_records cards with generated texts and durations
  // must read back equal to itself.
  RandomMembers random(5113);
  for (int i = 0; i < generated_records; ++i) {
    expect_round_trip(EndCard{random.text(), random.text(), random.text(), random.text(), random.u64()});
  }
}

}  // namespace
}  // namespace clipmora::testing_records
