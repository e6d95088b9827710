/*
 * Checks reading, writing and round trips of EditPlan and each record it holds: SourceVideo,
 * EditSegment, HookCaption with its HookStyle, and SectionMark. Every record reads from an object
 * or from an array in declaration order. The cases pin the exact refusals for short or long
 * arrays, unknown or misspelt members, null in lists that may be left out, and numbers outside
 * u32, u64 or usize. sample_plan feeds the pretty file form, the sorted wire form and the round
 * trips. A change to any record's members or their order therefore shows up in these expected
 * texts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/edit_plan.h"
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

TEST(EditPlanRecords, PlanMembers) {
  // hooks, keywords and sections may be left out, so an object or array of just the first three
  // members reads, while a two-element array is refused against the full six. A seventh element is
  // trailing characters to text reading but an over-long array to value reading. A repeated
  // schemaVersion is refused only by text reading, since a generic value keeps just one of them.
  const ReadingCase cases[] = {
      {R"({"schemaVersion":1,"sources":[],"segments":[]})", reads, reads},
      {R"([1,[],[]])", reads, reads},
      {R"([1,[],[],[],[],[]])", reads, reads},
      refused("{}", "missing field `schemaVersion`"),
      refused(R"({"schemaVersion":1,"sources":[]})", "missing field `segments`"),
      refused(R"([1,[]])", "invalid length 2, expected struct EditPlan with 6 elements"),
      {R"([1,[],[],[],[],[],[]])", "trailing characters", "invalid length 7, expected fewer elements in array"},
      // The three lists that may be left out may not be null.
      refused(R"({"schemaVersion":1,"sources":[],"segments":[],"hooks":null})",
              "invalid type: null, expected a sequence"),
      refused(R"({"schemaVersion":1,"sources":[],"segments":[],"keywords":null})",
              "invalid type: null, expected a sequence"),
      refused(R"({"schemaVersion":1,"sources":[],"segments":[],"sections":null})",
              "invalid type: null, expected a sequence"),
      refused(R"({"schemaVersion":1,"sources":[],"segments":{}})", "invalid type: map, expected a sequence"),
      refused(R"({"schemaVersion":1,"sources":[],"segments":[],"keywords":[1]})",
              "invalid type: integer `1`, expected a string"),
      // Strict: a misspelt or extra member is refused when met, before any missing member.
      refused(R"({"schemaVersion":1,"sources":[],"segments":[],"Hooks":[]})",
              "unknown field `Hooks`, expected one of `schemaVersion`, `sources`, `segments`, `hooks`, `keywords`, "
              "`sections`"),
      refused(R"({"schemaVersion":1,"hook":[]})",
              "unknown field `hook`, expected one of `schemaVersion`, `sources`, `segments`, `hooks`, `keywords`, "
              "`sections`"),
      refused(R"({"schemaVersion":1,"sources":[],"segments":[],"note":"x"})",
              "unknown field `note`, expected one of `schemaVersion`, `sources`, `segments`, `hooks`, `keywords`, "
              "`sections`"),
      refused(R"({"schemaVersion":4294967296,"sources":[],"segments":[]})",
              "invalid value: integer `4294967296`, expected u32"),
      refused(R"({"schemaVersion":1.0,"sources":[],"segments":[]})",
              "invalid type: floating point `1.0`, expected u32"),
      // Reading checks kinds only: validation refuses other versions.
      {R"({"schemaVersion":2,"sources":[],"segments":[]})", reads, reads},
      {R"({"schemaVersion":1,"schemaVersion":1,"sources":[],"segments":[]})", "duplicate field `schemaVersion`", reads},
      refused("5", "invalid type: integer `5`, expected struct EditPlan"),
      refused("null", "invalid type: null, expected struct EditPlan"),
  };
  for (const auto& reading : cases) check_record_reading<EditPlan>(reading);

  const auto plan = read_json_text<EditPlan>(R"({"schemaVersion":1,"sources":[],"segments":[]})");
  ASSERT_TRUE(plan.ok());
  // The left-out lists read as empty, and the short array form reads to the same plan, which ties
  // the object and array forms together.
  EXPECT_EQ(*plan, (EditPlan{1, {}, {}, {}, {}, {}}));
  EXPECT_EQ(*read_json_text<EditPlan>("[1,[],[]]"), *plan);
}

TEST(EditPlanRecords, StoredPlanMayBeNull) {
  // A stored plan is optional: null, even with spaces around it, reads as no plan, while the short
  // array reads as a plan.
  const auto none = read_json_text<std::optional<EditPlan>>(" null ");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  const auto some = read_json_text<std::optional<EditPlan>>("[1,[],[]]");
  ASSERT_TRUE(some.ok());
  EXPECT_TRUE(some->has_value());
}

TEST(EditPlanRecords, SourceVideo) {
  // All seven members are required, so six elements are refused. width and height are u32, so
  // 4294967296, one past the largest u32, is refused. hasAudio refuses 1 as not a boolean.
  const ReadingCase cases[] = {
      {R"({"id":"a","path":"/v/a.mp4","name":"a.mp4","durationMs":0,"hasAudio":true,"width":1080,"height":1920})",
       reads, reads},
      {R"(["a","/v/a.mp4","a.mp4",0,true,1080,1920])", reads, reads},
      refused(R"(["a","/v/a.mp4","a.mp4",0,true,1080])",
              "invalid length 6, expected struct SourceVideo with 7 elements"),
      refused(R"({"id":"a","path":"p","name":"n","durationMs":1,"hasAudio":true,"width":4294967296,"height":1})",
              "invalid value: integer `4294967296`, expected u32"),
      refused(R"({"id":"a","path":"p","name":"n","durationMs":1,"hasAudio":true,"width":1,"height":1,"fps":30})",
              "unknown field `fps`, expected one of `id`, `path`, `name`, `durationMs`, `hasAudio`, `width`, "
              "`height`"),
      refused(R"({"id":"a","path":"p","name":"n","durationMs":1,"hasAudio":1,"width":1,"height":1})",
              "invalid type: integer `1`, expected a boolean"),
      refused(R"({"path":"p","name":"n","durationMs":1,"hasAudio":true,"width":1})", "missing field `id`"),
      refused(R"("a")", "invalid type: string \"a\", expected struct SourceVideo"),
      // A value meets its members in name order: `width` sorts before `zoom`, `codec` before `width`.
      {R"({"zoom":1,"id":"a","path":"p","name":"n","durationMs":1,"hasAudio":true,"width":-1,"height":1})",
       "unknown field `zoom`, expected one of `id`, `path`, `name`, `durationMs`, `hasAudio`, `width`, `height`",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","path":"p","name":"n","durationMs":1,"hasAudio":true,"width":-1,"height":1,"codec":1})",
       "invalid value: integer `-1`, expected u32",
       "unknown field `codec`, expected one of `id`, `path`, `name`, `durationMs`, `hasAudio`, `width`, `height`"},
  };
  for (const auto& reading : cases) check_record_reading<SourceVideo>(reading);
}

TEST(EditPlanRecords, EditSegment) {
  // startMs and endMs are u64, so -1 and 1.5 are refused. A repeated sourceId fails text reading
  // only, because a generic value keeps only the later one.
  const ReadingCase cases[] = {
      {R"({"sourceId":"a","startMs":1,"endMs":2,"reason":"r"})", reads, reads},
      {R"(["a",1,2,"r"])", reads, reads},
      // Reading does not compare times: validation does.
      {R"(["",9,2,""])", reads, reads},
      refused(R"(["a",1,2])", "invalid length 3, expected struct EditSegment with 4 elements"),
      {R"(["a",1,2,"r",5])", "trailing characters", "invalid length 5, expected fewer elements in array"},
      refused(R"({"sourceId":"a","startMs":1,"endMs":2,"reason":"r","note":""})",
              "unknown field `note`, expected one of `sourceId`, `startMs`, `endMs`, `reason`"),
      refused(R"({"sourceId":"a","startMs":-1,"endMs":2,"reason":"r"})", "invalid value: integer `-1`, expected u64"),
      refused(R"({"sourceId":"a","startMs":1.5,"endMs":2,"reason":"r"})",
              "invalid type: floating point `1.5`, expected u64"),
      refused(R"({"sourceId":null,"startMs":1,"endMs":2,"reason":"r"})", "invalid type: null, expected a string"),
      refused(R"({"sourceId":"a","startMs":1,"endMs":2})", "missing field `reason`"),
      {R"({"sourceId":"a","sourceId":"b","startMs":1,"endMs":2,"reason":"r"})", "duplicate field `sourceId`", reads},
  };
  for (const auto& reading : cases) check_record_reading<EditSegment>(reading);
  // The array form maps onto the fields in declaration order: sourceId, startMs, endMs, reason.
  EXPECT_EQ(*read_json_text<EditSegment>(R"(["a",1,2,"r"])"), (EditSegment{"a", 1, 2, "r"}));
}

TEST(EditPlanRecords, HookCaption) {
  // sound may be null or a string, and the five-element array shows it may be left off the end;
  // atMs and text are required. segmentId is a usize. Style names are matched exactly, so Hook and
  // old_price are refused. Besides a plain name, a style may be a one-key map whose value is null.
  // For an empty map or a null style, text reading gives a bare "expected value", while value
  // reading says which shape it wanted.
  const ReadingCase cases[] = {
      {R"({"sourceId":"a","segmentId":0,"atMs":5,"text":"t","style":"hook","sound":"s"})", reads, reads},
      {R"({"sourceId":"a","segmentId":0,"atMs":5,"text":"t","style":"hook","sound":null})", reads, reads},
      {R"(["a",0,5,"t","price"])", reads, reads},
      refused(R"(["a",0,5,"t"])", "invalid length 4, expected struct HookCaption with 6 elements"),
      refused(R"({"sourceId":"a","segmentId":0,"text":"t","style":"hook"})", "missing field `atMs`"),
      refused(R"({"sourceId":"a","segmentId":0,"atMs":null,"text":"t","style":"hook"})",
              "invalid type: null, expected u64"),
      refused(R"({"sourceId":"a","segmentId":0,"atMs":1})", "missing field `text`"),
      refused(R"({"sourceId":"a","segmentId":2.0,"atMs":1,"text":"t","style":"hook"})",
              "invalid type: floating point `2.0`, expected usize"),
      refused(R"({"sourceId":"a","segmentId":-1,"atMs":1,"text":"t","style":"hook"})",
              "invalid value: integer `-1`, expected usize"),
      refused(R"({"sourceId":"a","segmentId":0,"atMs":1,"text":"t","style":"Hook"})",
              "unknown variant `Hook`, expected one of `hook`, `highlight`, `price`, `old-price`, `cta`"),
      refused(R"({"sourceId":"a","segmentId":0,"atMs":1,"text":"t","style":"old_price"})",
              "unknown variant `old_price`, expected one of `hook`, `highlight`, `price`, `old-price`, `cta`"),
      {R"({"sourceId":"a","segmentId":0,"atMs":1,"text":"t","style":{"cta":null}})", reads, reads},
      refused(R"({"sourceId":"a","segmentId":0,"atMs":1,"text":"t","style":{"hook":1}})",
              "invalid type: integer `1`, expected unit"),
      {R"({"sourceId":"a","segmentId":0,"atMs":1,"text":"t","style":{}})", "expected value",
       "invalid value: map, expected map with a single key"},
      {R"({"sourceId":"a","segmentId":0,"atMs":1,"text":"t","style":null})", "expected value",
       "invalid type: null, expected string or map"},
      refused(R"({"sourceId":"a","segmentId":0,"atMs":1,"text":"t","style":"cta","zoom":2})",
              "unknown field `zoom`, expected one of `sourceId`, `segmentId`, `atMs`, `text`, `style`, `sound`"),
  };
  for (const auto& reading : cases) check_record_reading<HookCaption>(reading);

  // old-price, with its hyphen, maps to HookStyle::old_price, and the sound left off the array
  // reads as no sound.
  EXPECT_EQ(*read_json_text<HookCaption>(R"(["a",0,5,"t","old-price"])"),
            (HookCaption{"a", 0, 5, "t", HookStyle::old_price, std::nullopt}));
  // The map form {"cta":null} gives the same style as the plain name cta.
  EXPECT_EQ(
      read_json_text<HookCaption>(R"({"sourceId":"a","segmentId":0,"atMs":1,"text":"t","style":{"cta":null}})")->style,
      HookStyle::cta);
  // hook_style_from_name applies the same exact-name rule on its own and refuses CTA with the same
  // message a record reading gives.
  EXPECT_EQ(*hook_style_from_name("old-price"), HookStyle::old_price);
  EXPECT_EQ(hook_style_from_name("CTA").error(),
            "unknown variant `CTA`, expected one of `hook`, `highlight`, `price`, `old-price`, `cta`");
}

TEST(EditPlanRecords, SectionMark) {
  // label may be left out and then reads as empty, so four array elements are enough, but three
  // are refused because sound is required.
  const ReadingCase cases[] = {
      {R"({"sourceId":"a","segmentId":1,"atMs":5,"sound":"whoosh","label":"Mở đầu"})", reads, reads},
      {R"({"sourceId":"a","segmentId":1,"atMs":5,"sound":"whoosh"})", reads, reads},
      {R"(["a",1,5,"whoosh"])", reads, reads},
      refused(R"(["a",1,5])", "invalid length 3, expected struct SectionMark with 5 elements"),
      // `label` is a plain text that may be left out, never null.
      refused(R"({"sourceId":"a","segmentId":1,"atMs":5,"sound":"whoosh","label":null})",
              "invalid type: null, expected a string"),
      refused(R"({"sourceId":"a","segmentId":1,"atMs":5,"label":""})", "missing field `sound`"),
      refused(R"({"sourceId":"a","segmentId":1,"atMs":5,"sound":"s","Label":""})",
              "unknown field `Label`, expected one of `sourceId`, `segmentId`, `atMs`, `sound`, `label`"),
  };
  for (const auto& reading : cases) check_record_reading<SectionMark>(reading);
  // The label left off the array becomes the empty string in the fifth field.
  EXPECT_EQ(*read_json_text<SectionMark>(R"(["a",1,5,"whoosh"])"), (SectionMark{"a", 1, 5, "whoosh", ""}));
}

// One source, one segment, two hooks (one with no sound, one with a sound), two keywords and one
// section. This covers every member kind, including a path with backslashes and a reason with
// quotes.
EditPlan sample_plan() {
  return EditPlan{
      1,
      {SourceVideo{"a1", "C:\\video\\sản phẩm.mp4", "sản phẩm.mp4", 65000, true, 1080, 1920}},
      {EditSegment{"a1", 0, 4200, "Giới thiệu \"sản phẩm\""}},
      {HookCaption{"a1", 0, 300, "GIÁ SỐC", HookStyle::price, std::nullopt},
       HookCaption{"a1", 1, 900, "Mua ngay", HookStyle::cta, "ting"}},
      {"giá rẻ", "chính hãng"},
      {SectionMark{"a1", 1, 2500, "whoosh", ""}},
  };
}

// The pretty form indents by two spaces and keeps declaration order. Backslashes and quotes are
// escaped, non-ASCII letters are written as they are, and the missing sound is written as null
// rather than left out.
TEST(EditPlanRecords, PrettyFileForm) {
  EXPECT_EQ(write_pretty_json(sample_plan()), R"({
  "schemaVersion": 1,
  "sources": [
    {
      "id": "a1",
      "path": "C:\\video\\sản phẩm.mp4",
      "name": "sản phẩm.mp4",
      "durationMs": 65000,
      "hasAudio": true,
      "width": 1080,
      "height": 1920
    }
  ],
  "segments": [
    {
      "sourceId": "a1",
      "startMs": 0,
      "endMs": 4200,
      "reason": "Giới thiệu \"sản phẩm\""
    }
  ],
  "hooks": [
    {
      "sourceId": "a1",
      "segmentId": 0,
      "atMs": 300,
      "text": "GIÁ SỐC",
      "style": "price",
      "sound": null
    },
    {
      "sourceId": "a1",
      "segmentId": 1,
      "atMs": 900,
      "text": "Mua ngay",
      "style": "cta",
      "sound": "ting"
    }
  ],
  "keywords": [
    "giá rẻ",
    "chính hãng"
  ],
  "sections": [
    {
      "sourceId": "a1",
      "segmentId": 1,
      "atMs": 2500,
      "sound": "whoosh",
      "label": ""
    }
  ]
})");
  // Empty lists are written as [] on the same line as their names, and all six members still
  // appear.
  EXPECT_EQ(write_pretty_json(EditPlan{1, {}, {}, {}, {}, {}}),
            "{\n  \"schemaVersion\": 1,\n  \"sources\": [],\n  \"segments\": [],\n  \"hooks\": [],\n"
            "  \"keywords\": [],\n  \"sections\": []\n}");
}

TEST(EditPlanRecords, ValueFormOnTheWire) {
  // Emptying sources and trimming hooks and keywords to one each keeps the expected text short. It
  // still shows an empty list and a null sound.
  EditPlan plan = sample_plan();
  plan.sources.clear();
  plan.hooks.pop_back();
  plan.keywords.pop_back();
  // The wire text is compact, and every object's members are in name order, nested ones included,
  // unlike the declaration order of the pretty form.
  EXPECT_EQ(write_wire_json(to_json_value(plan)),
            R"({"hooks":[{"atMs":300,"segmentId":0,"sound":null,"sourceId":"a1","style":"price","text":"GIÁ SỐC"}],)"
            R"("keywords":["giá rẻ"],"schemaVersion":1,)"
            R"("sections":[{"atMs":2500,"label":"","segmentId":1,"sound":"whoosh","sourceId":"a1"}],)"
            R"("segments":[{"endMs":4200,"reason":"Giới thiệu \"sản phẩm\"","sourceId":"a1","startMs":0}],)"
            R"("sources":[]})");
}

TEST(EditPlanRecords, RoundTrip) {
  // Both a full plan and a default-built one must read back equal to what was written.
  expect_round_trip(sample_plan());
  expect_round_trip(EditPlan{});
  for (const HookStyle style :
       {HookStyle::hook, HookStyle::highlight, HookStyle::price, HookStyle::old_price, HookStyle::cta}) {
    // UINT64_MAX in segmentId and atMs checks that the largest values survive writing and reading,
    // once for every HookStyle, together with empty texts.
    expect_round_trip(HookCaption{"", UINT64_MAX, UINT64_MAX, "", style, ""});
  }
}

}  // namespace
}  // namespace clipmora
