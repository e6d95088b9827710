/*
 * Checks how MediaSource is read from JSON and written back. It reads from an object or from an
 * 11-element array in member order. In an object, missing required members, wrong types,
 * out-of-range integers and duplicates are refused, while unknown members are skipped. It is
 * written either as pretty file text in member order or as a value whose wire text is sorted by
 * key, and the two forms treat a non-finite frame rate differently. Each check_record_reading case
 * gives the expected outcome of two readings, which mostly agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "formats/media_source.h"
#include "support/record_checks.h"

namespace clipmora {
namespace {

using testing_records::check_record_reading;
using testing_records::expect_round_trip;
using testing_records::object_text;
using testing_records::ReadingCase;
using testing_records::reads;
using testing_records::refused;

// With no name, the text holds all eleven members with the values of sample_source; name and value
// go to object_text to vary one member.
std::string source_text(std::string_view name = {}, std::string_view value = {}) {
  return object_text({{"id", R"("0123456789abcdef")"},
                      {"path", R"("/v/a.mp4")"},
                      {"name", R"("a.mp4")"},
                      {"durationMs", "65000"},
                      {"width", "1080"},
                      {"height", "1920"},
                      {"frameRate", "29.97"},
                      {"videoCodec", R"("h264")"},
                      {"audioCodec", R"("aac")"},
                      {"hasAudio", "true"},
                      {"sizeBytes", "123456"}},
                     name, value);
}

const MediaSource sample_source{
    "0123456789abcdef", "/v/a.mp4", "a.mp4", 65000, 1080, 1920, 29.97, "h264", "aac", true, 123456};

TEST(MediaSourceRecords, Members) {
  struct MemberCase {
    std::string_view name;
    std::string_view value;  // empty: the member is left out
    std::optional<std::string_view> refusal;
  };
  // audioCodec may be left out or null, but sizeBytes and id may not be left out. 4294967295 is
  // the largest u32, so one more is refused for width. durationMs takes the full u64 range but no
  // sign or fraction. An integer frame rate reads as a float, but a string or null does not. Names
  // match exactly, so FrameRate is unknown and skipped.
  const MemberCase cases[] = {
      {"audioCodec", "", reads},
      {"audioCodec", "null", reads},
      {"audioCodec", "1", "invalid type: integer `1`, expected a string"},
      {"sizeBytes", "", "missing field `sizeBytes`"},
      {"id", "", "missing field `id`"},
      {"width", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"width", "4294967295", reads},
      {"durationMs", "-1", "invalid value: integer `-1`, expected u64"},
      {"durationMs", "1.0", "invalid type: floating point `1.0`, expected u64"},
      {"durationMs", "18446744073709551615", reads},
      {"frameRate", "25", reads},
      {"frameRate", "null", "invalid type: null, expected f64"},
      {"frameRate", R"("25")", "invalid type: string \"25\", expected f64"},
      {"hasAudio", R"("true")", "invalid type: string \"true\", expected a boolean"},
      {"videoCodec", "null", "invalid type: null, expected a string"},
      // Lenient: members of other names are skipped, whatever they hold.
      {"bitRate", R"({"deep":[1,{"x":null}]})", reads},
      {"FrameRate", "null", reads},
  };
  for (const auto& member : cases) {
    const std::string text = source_text(member.name, member.value);
    // The same expected outcome stands for both readings: the refusal text, or reads when refusal
    // is empty.
    check_record_reading<MediaSource>({text, member.refusal, member.refusal});
  }

  // Leaving audioCodec out gives an empty optional, not an empty string.
  const auto without_audio = read_json_text<MediaSource>(source_text("audioCodec", ""));
  ASSERT_TRUE(without_audio.ok());
  EXPECT_EQ(without_audio->audio_codec, std::nullopt);
  // The integer 25 is read into the double member as 25.0.
  EXPECT_EQ(read_json_text<MediaSource>(source_text("frameRate", "25"))->frame_rate, 25.0);
}

TEST(MediaSourceRecords, ArrayForm) {
  // Elements follow declaration order. A scalar or null at the top is refused as not being a
  // record. With 12 elements, the first reading refuses with trailing characters, the second with
  // an array-length message.
  const ReadingCase cases[] = {
      {R"(["0123456789abcdef","/v/a.mp4","a.mp4",65000,1080,1920,29.97,"h264","aac",true,123456])", reads, reads},
      {R"(["i","p","n",0,0,0,0,"unknown",null,false,0])", reads, reads},
      // `audioCodec` is optional but not defaulted: its element must stand.
      refused(R"(["i","p","n",0,0,0,0,"unknown"])", "invalid length 8, expected struct MediaSource with 11 elements"),
      refused(R"(["i","p","n",0,0,0,0,"unknown",null,false])",
              "invalid length 10, expected struct MediaSource with 11 elements"),
      {R"(["i","p","n",0,0,0,0,"unknown",null,false,0,1])", "trailing characters",
       "invalid length 12, expected fewer elements in array"},
      refused("true", "invalid type: boolean `true`, expected struct MediaSource"),
      refused("null", "invalid type: null, expected struct MediaSource"),
  };
  for (const auto& reading : cases) check_record_reading<MediaSource>(reading);
  EXPECT_EQ(*read_json_text<MediaSource>(
                R"(["0123456789abcdef","/v/a.mp4","a.mp4",65000,1080,1920,29.97,"h264","aac",true,123456])"),
            sample_source);
  EXPECT_EQ(*read_json_text<MediaSource>(source_text()), sample_source);
  // Drops source_text's opening brace and puts "id":"a" before the rest, so id appears twice; the
  // first reading refuses that, the second reads it.
  const std::string twice = R"({"id":"a",)" + source_text().substr(1);
  check_record_reading<MediaSource>({twice, "duplicate field `id`", reads});
}

TEST(MediaSourceRecords, PrettyFileForm) {
  MediaSource source = sample_source;
  // A whole frame rate is written as 25.0, and an empty audioCodec as null instead of being left
  // out.
  source.frame_rate = 25;
  source.audio_codec.reset();
  source.has_audio = false;
  EXPECT_EQ(write_pretty_json(source), R"({
  "id": "0123456789abcdef",
  "path": "/v/a.mp4",
  "name": "a.mp4",
  "durationMs": 65000,
  "width": 1080,
  "height": 1920,
  "frameRate": 25.0,
  "videoCodec": "h264",
  "audioCodec": null,
  "hasAudio": false,
  "sizeBytes": 123456
})");
  // 30000/1001 is written with the 16 significant digits shown, not rounded to 29.97 as the sample
  // value is.
  source.frame_rate = 30000.0 / 1001.0;
  EXPECT_NE(write_pretty_json(source).find("\n  \"frameRate\": 29.97002997002997,\n"), std::string::npos);
}

TEST(MediaSourceRecords, ValueFormOnTheWire) {
  MediaSource source = sample_source;
  source.audio_codec.reset();
  // The wire text sorts keys alphabetically and, like the file form, writes the empty audioCodec
  // as null.
  EXPECT_EQ(write_wire_json(to_json_value(source)),
            R"({"audioCodec":null,"durationMs":65000,"frameRate":29.97,"hasAudio":true,"height":1920,)"
            R"("id":"0123456789abcdef","name":"a.mp4","path":"/v/a.mp4","sizeBytes":123456,"videoCodec":"h264",)"
            R"("width":1080})");
}

// A frame rate that is not a number must not make the saved file unreadable:
// the file holds 0.0; a method result keeps null.
TEST(MediaSourceRecords, NonFiniteFrameRate) {
  for (const double rate : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    MediaSource source = sample_source;
    source.frame_rate = rate;
    const std::string file = write_pretty_json(source);
    EXPECT_NE(file.find("\"frameRate\": 0.0,"), std::string::npos) << file;
    const auto read_back = read_json_text<MediaSource>(file);
    // The read must succeed even though the stored rate was not finite; the error text is printed
    // if it does not.
    ASSERT_TRUE(read_back.ok()) << read_back.error();
    EXPECT_EQ(read_back->frame_rate, 0.0);
    EXPECT_TRUE(to_json_value(source)["frameRate"].is_null());
  }
}

TEST(MediaSourceRecords, RoundTrip) {
  expect_round_trip(sample_source);
  expect_round_trip(MediaSource{});
  // Pushes members to their edges: the largest u64 and u32, a very small frame rate, and a name
  // with a quote, newline, tab and the control character U+0001, all of which must be escaped in
  // JSON text.
  MediaSource extremes = sample_source;
  extremes.duration_ms = std::numeric_limits<std::uint64_t>::max();
  extremes.width = std::numeric_limits<std::uint32_t>::max();
  extremes.frame_rate = 1e-7;
  extremes.name = "tên \"lạ\"\n\t\u0001";
  expect_round_trip(extremes);
}

}  // namespace
}  // namespace clipmora
