/*
 * Tests how transcript files are read and written. Each ReadingCase holds an input and two
 * expectations: the first for the text reader, the second for reading through a generic value. The
 * sentence list and the file record are read from both object and array forms. The pretty form of
 * a file is compared byte for byte, then checked to read back equal.
 */
#include <gtest/gtest.h>

#include <vector>

#include "json/json_record.h"
#include "formats/transcript_file.h"
#include "support/record_checks.h"

namespace clipmora {
namespace {

using testing_records::check_record_reading;
using testing_records::expect_round_trip;
using testing_records::ReadingCase;
using testing_records::reads;
using testing_records::refused;

using Sentences = std::vector<TranscriptFileSentence>;

// Objects may leave out startMs and endMs and may carry undeclared members such as speaker, but
// the array form needs all four elements.
TEST(TranscriptFileRecords, Sentences) {
  const ReadingCase cases[] = {
      {R"([{"id":0,"startMs":0,"endMs":900,"text":"Xin chào"}])", reads, reads},
      {R"([{"id":0,"text":"a","speaker":"A"}])", reads, reads},
      refused(R"([{"id":0,"startMs":null,"text":"a"}])", "invalid type: null, expected u64"),
      refused(R"([{"id":0,"startMs":0}])", "missing field `text`"),
      refused(R"([{"startMs":0}])", "missing field `id`"),
      refused(R"([{"id":-1,"text":"a"}])", "invalid value: integer `-1`, expected usize"),
      // `text` is the fourth element, so every short array misses it.
      refused(R"([[0]])", "invalid length 3, expected struct TranscriptFileSentence with 4 elements"),
      refused(R"([[0,1]])", "invalid length 3, expected struct TranscriptFileSentence with 4 elements"),
      refused(R"([[0,1,2]])", "invalid length 3, expected struct TranscriptFileSentence with 4 elements"),
      refused(R"([[]])", "invalid length 0, expected struct TranscriptFileSentence with 4 elements"),
      {R"([[0,1,2,"a"]])", reads, reads},
      refused("null", "invalid type: null, expected a sequence"),
  };
  for (const auto& reading : cases) check_record_reading<Sentences>(reading);
  // Traced: startMs and endMs are absent, so the sentence reads as {4, 0, 0, "a"}.
  EXPECT_EQ(read_json_text<Sentences>(R"([{"id":4,"text":"a"}])")->at(0), (TranscriptFileSentence{4, 0, 0, "a"}));
}

TEST(TranscriptFileRecords, File) {
  const ReadingCase cases[] = {
      {R"({"sentences":[]})", reads, reads},
      {R"([[]])", reads, reads},
      {R"({"note":"x","sentences":[[1,2,3,"a"]]})", reads, reads},
      refused("{}", "missing field `sentences`"),
      {R"({"sentences":[],"sentences":[]})", "duplicate field `sentences`", reads},
      {R"({"sentences":[]} [])", "trailing characters", testing_records::not_json},
      refused("[]", "invalid length 0, expected struct TranscriptFile with 1 element"),
  };
  for (const auto& reading : cases) check_record_reading<TranscriptFile>(reading);

  // Two spaces of indent per level, one member per line in declared order, and non-ASCII text
  // written as is.
  EXPECT_EQ(write_pretty_json(TranscriptFile{{{0, 0, 900, "Xin chào"}, {1, 1200, 1500, "Ừ"}}}), R"({
  "sentences": [
    {
      "id": 0,
      "startMs": 0,
      "endMs": 900,
      "text": "Xin chào"
    },
    {
      "id": 1,
      "startMs": 1200,
      "endMs": 1500,
      "text": "Ừ"
    }
  ]
})");
  // An empty list is written inline as [].
  EXPECT_EQ(write_pretty_json(TranscriptFile{}), "{\n  \"sentences\": []\n}");
  // End before start (100 then 50) and a newline inside the text still read back equal, as does an
  // all-zero sentence with empty text.
  expect_round_trip(TranscriptFile{{{7, 100, 50, "dòng\nhai"}, {0, 0, 0, ""}}});
}

}  // namespace
}  // namespace clipmora
