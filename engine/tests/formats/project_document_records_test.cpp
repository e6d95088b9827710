/*
 * Tests how ProjectDocument records are read and written. Each text starts from the six required
 * members, with one member replaced, dropped or added. It then goes through both the JSON text
 * reader and the generic-value reader, whose refusals may differ. Expected outputs pin the pretty
 * file form, which keeps declaration order and always writes schema version 1, and the wire form
 * of the value, whose members are sorted by name. A seeded generator fills every member with edge
 * values, and each document must survive every writer and reader unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "formats/project_document.h"
#include "support/record_checks.h"

namespace clipmora {
namespace {

using testing_records::check_record_reading;
using testing_records::expect_round_trip;
using testing_records::object_text;
using testing_records::ReadingCase;
using testing_records::reads;
using testing_records::refused;

// The tail of every unknown-member refusal: all nineteen member names in declaration order, the
// same order the file form writes them.
constexpr std::string_view unknown_member_list =
    "one of `schemaVersion`, `id`, `name`, `mode`, `sourcePaths`, `plan`, `updatedAt`, `sources`, `analysis`, "
    "`renderAnalysis`, `corrections`, `transcriptReviewed`, `referenceScripts`, `planningInstructions`, `cutMode`, "
    "`removeSilence`, `whisperModel`, `planPrompt`, `exports`";

// Object text of the six members a document needs. A name with an empty value drops that member. A
// non-empty value replaces it, or is appended when the name is not among the six.
std::string document_text(std::string_view name = {}, std::string_view value = {}) {
  return object_text({{"schemaVersion", "1"},
                      {"id", R"("du-an_1")"},
                      {"name", R"("Dự án")"},
                      {"mode", R"("single")"},
                      {"sourcePaths", R"(["/v/a.mp4"])"},
                      {"updatedAt", R"("2024-05-01T10:00:00Z")"}},
                     name, value);
}

// The record document_text() reads into when nothing is replaced; every member not set here must
// come out at its default.
ProjectDocument minimal_document() {
  ProjectDocument document;
  document.schema_version = 1;
  document.id = "du-an_1";
  document.name = "Dự án";
  document.source_paths = {"/v/a.mp4"};
  document.updated_at = "2024-05-01T10:00:00Z";
  return document;
}

TEST(ProjectDocumentRecords, DefaultsOfTheSixRequiredMembers) {
  const auto document = read_json_text<ProjectDocument>(document_text());
  ASSERT_TRUE(document.ok()) << document.error();
  EXPECT_EQ(*document, minimal_document());
  EXPECT_EQ(document->plan, std::nullopt);
  EXPECT_TRUE(document->sources.empty() && document->corrections.empty() && document->exports.empty());
  EXPECT_EQ(document->analysis, std::nullopt);
  EXPECT_EQ(document->render_analysis, std::nullopt);
  EXPECT_FALSE(document->transcript_reviewed);
  EXPECT_TRUE(document->reference_scripts.empty());
  EXPECT_EQ(document->planning_instructions, "");
  EXPECT_EQ(document->cut_mode, CutMode::keep_speech);
  EXPECT_TRUE(document->remove_silence);
  EXPECT_EQ(document->whisper_model, std::nullopt);
  EXPECT_EQ(document->plan_prompt, std::nullopt);

  // In array form the seven leading positions up to updatedAt are required, so plan must be
  // written as null although it is optional. The twelve positions after it may be left off and
  // take their defaults.
  const auto from_array =
      read_json_text<ProjectDocument>(R"([1,"du-an_1","Dự án","single",["/v/a.mp4"],null,"2024-05-01T10:00:00Z"])");
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  EXPECT_EQ(*from_array, minimal_document());
}

TEST(ProjectDocumentRecords, Members) {
  const std::string unknown_source_id = "unknown field `sourceId`, expected " + std::string(unknown_member_list);
  const std::string unknown_name = "unknown field `Name`, expected " + std::string(unknown_member_list);
  // One member change, with the refusal both readers must give, or reads when the document must
  // still be accepted.
  struct MemberCase {
    std::string_view name;
    std::string_view value;  // empty: the member is left out
    std::optional<std::string_view> refusal;
  };
  // Optional members accept null, while members with defaults such as removeSilence or exports
  // refuse it. Enumeration names are case-sensitive and may also come as a one-key map to null.
  // 4294967296 is one past the u32 range.
  const MemberCase cases[] = {
      {"updatedAt", "", "missing field `updatedAt`"},
      {"mode", "", "missing field `mode`"},
      {"plan", "null", reads},
      {"plan", "{}", "missing field `schemaVersion`"},
      {"plan", R"({"schemaVersion":1,"sources":[],"segments":[]})", reads},
      {"sourceId", R"("a")", unknown_source_id},
      {"Name", R"("a")", unknown_name},
      {"mode", R"("Single")", "unknown variant `Single`, expected one of `single`, `multi`, `batch`"},
      {"mode", R"({"batch":null})", reads},
      {"cutMode", R"({"ai-select":null})", reads},
      {"cutMode", R"("ai_select")", "unknown variant `ai_select`, expected `keep-speech` or `ai-select`"},
      {"removeSilence", "false", reads},
      {"removeSilence", "null", "invalid type: null, expected a boolean"},
      {"transcriptReviewed", "null", "invalid type: null, expected a boolean"},
      {"exports", "null", "invalid type: null, expected a sequence"},
      {"sources", "null", "invalid type: null, expected a sequence"},
      {"corrections", "null", "invalid type: null, expected a sequence"},
      {"planningInstructions", "null", "invalid type: null, expected a string"},
      {"whisperModel", "null", reads},
      {"planPrompt", "null", reads},
      {"analysis", "null", reads},
      {"renderAnalysis", "null", reads},
      {"analysis", R"({"schemaVersion":1,"sources":[]})", reads},
      {"referenceScripts", R"({"b":"2","a":"1"})", reads},
      {"referenceScripts", R"({"a":1})", "invalid type: integer `1`, expected a string"},
      {"referenceScripts", "null", "invalid type: null, expected a map"},
      {"schemaVersion", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"schemaVersion", "2", reads},
      {"id", R"("")", reads},
      {"sourcePaths", R"([1])", "invalid type: integer `1`, expected a string"},
      {"exports", R"([{"outputPath":"o","durationMs":1,"createdAt":"c"}])", "missing field `sizeBytes`"},
      {"exports", R"([["o",1,2,"c"]])", reads},
      {"exports", R"([{"outputPath":"o","durationMs":1.0,"sizeBytes":2,"createdAt":"c"}])",
       "invalid type: floating point `1.0`, expected u64"},
      {"exports", R"([{"outputPath":"o","durationMs":1,"sizeBytes":2,"createdAt":"c","x":0}])",
       "unknown field `x`, expected one of `outputPath`, `durationMs`, `sizeBytes`, `createdAt`"},
      {"exports", R"([["o",1,2]])", "invalid length 3, expected struct ExportRecord with 4 elements"},
      {"exports", R"(["o"])", "invalid type: string \"o\", expected struct ExportRecord"},
  };
  // The same refusal is expected from the text and from the parsed value, compared without
  // position or place.
  for (const auto& member : cases) {
    const std::string text = document_text(member.name, member.value);
    check_record_reading<ProjectDocument>({text, member.refusal, member.refusal});
  }
  // A null enumeration is refused by the form rules of each source.
  const std::string null_cut_mode = document_text("cutMode", "null");
  check_record_reading<ProjectDocument>(
      {null_cut_mode, "expected value", "invalid type: null, expected string or map"});

  // Accepted forms must also land in the record: the map form sets ai_select, and false and 2 are
  // kept.
  EXPECT_EQ(read_json_text<ProjectDocument>(document_text("cutMode", R"({"ai-select":null})"))->cut_mode,
            CutMode::ai_select);
  EXPECT_FALSE(read_json_text<ProjectDocument>(document_text("removeSilence", "false"))->remove_silence);
  EXPECT_EQ(read_json_text<ProjectDocument>(document_text("schemaVersion", "2"))->schema_version, 2u);
}

TEST(ProjectDocumentRecords, MissingMembersAndArrays) {
  // A 19-element array reads, and a 20th element is refused by both readers in their own words. A
  // duplicated name is refused by the text reader, while the value parsed from that text reads.
  const ReadingCase cases[] = {
      refused("{}", "missing field `schemaVersion`"),
      refused(R"({"schemaVersion":1,"name":"n","mode":"single","sourcePaths":[]})", "missing field `id`"),
      refused(R"([1,"id","n","single",[],null])", "invalid length 6, expected struct ProjectDocument with 19 elements"),
      refused(R"([1,"id","n","single",[]])", "invalid length 5, expected struct ProjectDocument with 19 elements"),
      {R"([1,"id","n","single",[],null,"t",[],null,null,[],false,{},"","keep-speech",true,null,null,[]])", reads,
       reads},
      {R"([1,"id","n","single",[],null,"t",[],null,null,[],false,{},"","keep-speech",true,null,null,[],0])",
       "trailing characters", "invalid length 20, expected fewer elements in array"},
      refused("[]", "invalid length 0, expected struct ProjectDocument with 19 elements"),
      refused(R"("x")", "invalid type: string \"x\", expected struct ProjectDocument"),
      {R"({"id":"a","id":"b","schemaVersion":1,"name":"n","mode":"single","sourcePaths":[],"updatedAt":"t"})",
       "duplicate field `id`", reads},
  };
  for (const auto& reading : cases) check_record_reading<ProjectDocument>(reading);

  // A value meets its members in name order and looks for missing ones last.
  const auto value_refusal = [](std::string_view text) {
    // Parses the text to a generic value first, so the refusal comes from the value reader alone;
    // the dereference relies on each text here being valid JSON.
    return read_json_value<ProjectDocument>(*read_json_text<JsonValue>(text)).error();
  };
  // Inserting at index 1 puts the member right after the opening brace. Both cutMode and the null
  // exports are wrong, and cutMode is reported because it sorts first.
  EXPECT_EQ(value_refusal(document_text("exports", "null").insert(1, R"("cutMode":"x",)")),
            "unknown variant `x`, expected `keep-speech` or `ai-select`");
  // Here updatedAt is absent and zzz is unknown. The unknown member is reported, since absent ones
  // are sought only after every present member.
  EXPECT_EQ(value_refusal(document_text("updatedAt", "").insert(1, R"("zzz":1,)")),
            "unknown field `zzz`, expected " + std::string(unknown_member_list));
}

TEST(ProjectDocumentRecords, ReferenceScriptsInKeyOrder) {
  // Key b appears twice and its later value 2 is the one kept; the accented key, outside ASCII,
  // sorts after c.
  const auto document = read_json_text<ProjectDocument>(
      document_text("referenceScripts", R"({"c":"3","b":"old","a":"1","b":"2","\u00e1":"4"})"));
  ASSERT_TRUE(document.ok()) << document.error();
  // The pretty form indents two spaces per level, so the map entries sit four spaces deep, and the
  // non-ASCII key is written unescaped.
  const std::string file = write_pretty_json(*document);
  EXPECT_NE(file.find("\"referenceScripts\": {\n    \"a\": \"1\",\n    \"b\": \"2\",\n    \"c\": \"3\",\n"
                      "    \"\xc3\xa1\": \"4\"\n  },"),
            std::string::npos)
      << file;
  // The wire form of the value keeps the same key order, on one line.
  EXPECT_NE(write_wire_json(to_json_value(*document)).find(R"("referenceScripts":{"a":"1","b":"2","c":"3","á":"4"})"),
            std::string::npos);
}

TEST(ProjectDocumentRecords, FileForm) {
  ProjectDocument document = minimal_document();
  document.schema_version = 2;  // the file always says 1; the value keeps 2
  document.exports = {ExportRecord{"/out/a.mp4", 30000, 1048576, "2024-05-01T11:00:00Z"}};
  // All nineteen members are written in declaration order with two-space indentation, including
  // the null optionals and the empty lists and map.
  EXPECT_EQ(write_pretty_json(document), R"({
  "schemaVersion": 1,
  "id": "du-an_1",
  "name": "Dự án",
  "mode": "single",
  "sourcePaths": [
    "/v/a.mp4"
  ],
  "plan": null,
  "updatedAt": "2024-05-01T10:00:00Z",
  "sources": [],
  "analysis": null,
  "renderAnalysis": null,
  "corrections": [],
  "transcriptReviewed": false,
  "referenceScripts": {},
  "planningInstructions": "",
  "cutMode": "keep-speech",
  "removeSilence": true,
  "whisperModel": null,
  "planPrompt": null,
  "exports": [
    {
      "outputPath": "/out/a.mp4",
      "durationMs": 30000,
      "sizeBytes": 1048576,
      "createdAt": "2024-05-01T11:00:00Z"
    }
  ]
})");
}

TEST(ProjectDocumentRecords, ValueForm) {
  ProjectDocument document = minimal_document();
  document.schema_version = 2;
  document.mode = ProjectMode::batch;
  document.cut_mode = CutMode::ai_select;
  document.exports = {ExportRecord{"/out/a.mp4", 30000, 1048576, "c"}};
  // The wire form sorts names by byte, so planPrompt precedes planningInstructions because P is
  // below n. The value keeps schemaVersion 2 and writes enumerations by their names, batch and
  // ai-select.
  EXPECT_EQ(write_wire_json(to_json_value(document)),
            R"({"analysis":null,"corrections":[],"cutMode":"ai-select",)"
            R"("exports":[{"createdAt":"c","durationMs":30000,"outputPath":"/out/a.mp4","sizeBytes":1048576}],)"
            R"("id":"du-an_1","mode":"batch","name":"Dự án","plan":null,"planPrompt":null,"planningInstructions":"",)"
            R"("referenceScripts":{},"removeSilence":true,"renderAnalysis":null,"schemaVersion":2,)"
            R"("sourcePaths":["/v/a.mp4"],"sources":[],"transcriptReviewed":false,"updatedAt":"2024-05-01T10:00:00Z",)"
            R"("whisperModel":null})");
}

// Generated documents with every member filled in: each reads back unchanged
// from the file, the value and the wire.
class DocumentGenerator {
 public:
  // A 32-bit seed drives the 64-bit Mersenne Twister, so one seed yields the same documents on
  // every run.
  explicit DocumentGenerator(std::uint32_t seed) : random_(seed) {}

  // Every member is filled, and each optional is set half the time. schema_version stays 1 because
  // the file form always writes 1, so any other value could not come back unchanged from the file.
  ProjectDocument document() {
    ProjectDocument document;
    document.schema_version = 1;
    document.id = text();
    document.name = text();
    document.mode = pick({ProjectMode::single, ProjectMode::multi, ProjectMode::batch});
    document.source_paths = list<std::string>([this] { return text(); });
    if (chance()) document.plan = plan();
    document.updated_at = text();
    document.sources = list<MediaSource>([this] { return source(); });
    if (chance()) document.analysis = analysis();
    if (chance()) document.render_analysis = analysis();
    document.corrections = list<AiCorrectedTranscript>([this] { return correction(); });
    document.transcript_reviewed = chance();
    // Assignment by key collapses duplicate keys, so the map ends with zero to three distinct
    // entries.
    for (int i = count(); i > 0; --i) document.reference_scripts[text()] = text();
    document.planning_instructions = text();
    document.cut_mode = pick({CutMode::keep_speech, CutMode::ai_select});
    document.remove_silence = chance();
    if (chance()) document.whisper_model = text();
    if (chance()) document.plan_prompt = text();
    // Braced initialisers evaluate left to right, so draws happen in member order and a seed
    // always rebuilds the same records.
    document.exports = list<ExportRecord>([this] { return ExportRecord{text(), number(), number(), text()}; });
    return document;
  }

 private:
  bool chance() { return std::bernoulli_distribution(0.5)(random_); }
  // Zero to three inclusive, so lists, maps and texts are often empty.
  int count() { return std::uniform_int_distribution<int>(0, 3)(random_); }
  template <class T>
  T pick(std::initializer_list<T> values) {
    // Indexes the list with a uniform draw from 0 to size - 1; the five hook styles give indices 0
    // to 4.
    return values.begin()[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random_)];
  }
  template <class T, class Make>
  std::vector<T> list(Make make) {
    std::vector<T> items;
    for (int i = count(); i > 0; --i) items.push_back(make());
    return items;
  }
  std::string text() {
    // Concatenates zero to three fragments, repeats allowed. The fragments include quotes,
    // backslashes, control characters, multi-byte characters and JSON brackets, so escaping is
    // exercised in every writer.
    static const std::vector<std::string> fragments = {"",  "a", "Xin chào",     "\"", "\\", "\n",     "\t", "\x01",
                                                       "ệ", "😀", "C:\\v\\a.mp4", "}",  "[",  "\u0301", " "};
    std::string out;
    for (int i = count(); i > 0; --i) out += fragments[index(fragments.size())];
    return out;
  }
  std::size_t index(std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random_); }
  // Each case comes a third of the time: either end of the u64 range, or a raw 64-bit engine
  // output.
  std::uint64_t number() {
    switch (index(3)) {
      case 0:
        return 0;
      case 1:
        return std::numeric_limits<std::uint64_t>::max();
      default:
        return random_();
    }
  }
  // Keeps the low 32 bits, so the u64 maximum becomes the u32 maximum and 0 stays 0.
  std::uint32_t number32() { return static_cast<std::uint32_t>(number()); }
  // Each case comes a quarter of the time, to check that number text round-trips exactly. The
  // draws are zero, a fraction, a value up to about 1.8e299 (2^64 times 1e280, still below the
  // double maximum), or a subnormal between 2^-1071 and 2^-1070.
  double real() {
    switch (index(4)) {
      case 0:
        return 0.0;
      case 1:
        return std::uniform_real_distribution<double>(0, 1)(random_);
      case 2:
        return static_cast<double>(random_()) * 1e280;
      default:
        return std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(random_), -1070);
    }
  }
  // The optional text is set half the time before the braced list draws the remaining members in
  // order.
  MediaSource source() {
    std::optional<std::string> audio;
    if (chance()) audio = text();
    return MediaSource{text(), text(), text(), number(), number32(), number32(),
                       real(), text(), audio,  chance(), number()};
  }
  // Lists nest: each segment carries its own zero to three words.
  Transcript transcript() {
    Transcript transcript{text(), real(), {}};
    transcript.segments = list<TranscriptSegment>([this] {
      return TranscriptSegment{number(), number(), number(), text(), list<TranscriptWord>([this] {
                                 return TranscriptWord{number(), number(), text(), real()};
                               })};
    });
    return transcript;
  }
  ProjectAnalysis analysis() {
    return ProjectAnalysis{number32(), list<AnalyzedSource>([this] {
                             return AnalyzedSource{
                                 source(), RawMediaAnalysis{number32(), text(), text(), text(), chance(), transcript()},
                                 chance()};
                           })};
  }
  AiCorrectedTranscript correction() {
    return AiCorrectedTranscript{text(), number(), number(), number(), text(), text(),
                                 text(), chance(), chance(), real(),   text()};
  }
  EditPlan plan() {
    // The plan's own schema version is drawn at random, unlike the document's, so the round trip
    // expects it kept as given.
    EditPlan plan{number32(), {}, {}, {}, {}, {}};
    plan.sources = list<SourceVideo>(
        [this] { return SourceVideo{text(), text(), text(), number(), chance(), number32(), number32()}; });
    plan.segments = list<EditSegment>([this] { return EditSegment{text(), number(), number(), text()}; });
    plan.hooks = list<HookCaption>([this] {
      std::optional<std::string> sound;
      if (chance()) sound = text();
      return HookCaption{
          text(),
          number(),
          number(),
          text(),
          pick({HookStyle::hook, HookStyle::highlight, HookStyle::price, HookStyle::old_price, HookStyle::cta}),
          sound};
    });
    plan.keywords = list<std::string>([this] { return text(); });
    plan.sections = list<SectionMark>([this] { return SectionMark{text(), number(), number(), text(), text()}; });
    return plan;
  }

  std::mt19937_64 random_;
};

TEST(ProjectDocumentRecords, GeneratedDocumentsRoundTrip) {
  // The constant seed makes all 200 documents reproducible, and the trace names the failing index.
  DocumentGenerator generator(20240501);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    expect_round_trip(generator.document());
  }
}

}  // namespace
}  // namespace clipmora
