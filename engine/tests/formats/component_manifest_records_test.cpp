/*
 * Checks the component manifest records: a Part of a downloadable component, a Component with its
 * parts and optional settings, the ComponentIndex of tools, models and speech models, and the
 * SignedManifest that holds the index. These records skip undeclared members, and member names
 * match case-sensitively. A refusal deep in the tree carries its full path in the second outcome.
 * A seeded random run checks that written manifests read back.
 */
#include <gtest/gtest.h>

#include "formats/component_manifest.h"
#include "support/reading_check.h"
#include "support/record_round_trip.h"

namespace clipmora::testing_records {
namespace {

// A component with its five required members only.
constexpr std::string_view required_five = R"({"id":"ffmpeg","version":"7.1","size":10,"sha256":"ab","parts":[]})";

TEST(ComponentManifestRecords, Parts) {
  // file defaults to an empty string and may not be null. url and rangeStart are optional and take
  // null. size and sha256 are required, and an undeclared md5 is skipped. rangeStart is a u64, so
  // -1 is refused.
  const ReadingCase cases[] = {
      {R"({"size":10,"sha256":"ab"})", reads, reads},
      {R"({"file":"a/b.zip","url":null,"rangeStart":null,"size":10,"sha256":"ab"})", reads, reads},
      {R"({"url":"https://x/y","rangeStart":5,"size":10,"sha256":"ab","md5":"zz"})", reads, reads},
      {R"(["a",null,null,10,"ab"])", reads, reads},
      // The required members come last, so the array needs all five.
      {R"(["a",null,null,10])", "invalid length 4, expected struct Part with 5 elements at line 1 column 18",
       "invalid length 4, expected struct Part with 5 elements"},
      {R"([])", "invalid length 3, expected struct Part with 5 elements at line 1 column 2",
       "invalid length 3, expected struct Part with 5 elements"},
      {R"({"sha256":"ab"})", "missing field `size` at line 1 column 15", "missing field `size`"},
      {R"({"size":10})", "missing field `sha256` at line 1 column 11", "missing field `sha256`"},
      {R"({"file":null,"size":10,"sha256":"ab"})", "invalid type: null, expected a string at line 1 column 12",
       "invalid type: null, expected a string"},
      {R"({"rangeStart":-1,"size":10,"sha256":"ab"})", "invalid value: integer `-1`, expected u64 at line 1 column 16",
       "invalid value: integer `-1`, expected u64"},
      {R"("part")", "invalid type: string \"part\", expected struct Part at line 1 column 6",
       "invalid type: string \"part\", expected struct Part"},
  };
  for (const auto& reading : cases) check_reading<Part>(reading);

  // Left-out members give an empty file name and no url or rangeStart.
  EXPECT_EQ(*read_json_text<Part>(R"({"size":10,"sha256":"ab"})"), (Part{"", std::nullopt, std::nullopt, 10, "ab"}));
  EXPECT_EQ(*read_json_text<Part>(R"({"url":"https://x/y","rangeStart":5,"size":10,"sha256":"ab"})"),
            (Part{"", "https://x/y", 5, 10, "ab"}));
}

TEST(ComponentManifestRecords, Components) {
  // A Component needs id, version, size, sha256 and parts. In array form these five come first, so
  // four elements fall short while five suffice. binDir, model, directory and fileName are
  // optional, and archive may not be null. size must be a whole non-negative JSON number, so 1.0,
  // -1 and "10" are all refused.
  const ReadingCase cases[] = {
      {required_five, reads, reads},
      {R"({"id":"ffmpeg","version":"7.1","size":10,"sha256":"ab","parts":[],"binDir":"bin","model":null,)"
       R"("directory":"d","archive":false,"fileName":null})",
       reads, reads},
      {R"(["ffmpeg","7.1",10,"ab",[]])", reads, reads},
      {R"(["ffmpeg","7.1",10,"ab",[],"bin",null,null,false,"f.bin"])", reads, reads},
      {R"(["ffmpeg","7.1",10,"ab"])",
       "invalid length 4, expected struct Component with 10 elements at line 1 column 24",
       "invalid length 4, expected struct Component with 10 elements"},
      {R"({"id":"ffmpeg","version":"7.1","size":10,"sha256":"ab"})", "missing field `parts` at line 1 column 55",
       "missing field `parts`"},
      {R"({"id":"ffmpeg","version":"7.1","parts":[]})", "missing field `size` at line 1 column 42",
       "missing field `size`"},
      // An undeclared member is skipped whatever it holds; `Size` is one.
      {R"({"id":"ffmpeg","version":"7.1","size":10,"sha256":"ab","parts":[],"notes":{"deep":[[{"x":null}]]},"Size":1})",
       reads, reads},
      {R"({"id":"ffmpeg","version":"7.1","Size":10,"sha256":"ab","parts":[]})",
       "missing field `size` at line 1 column 66", "missing field `size`"},
      {R"({"id":"ffmpeg","version":"7.1","size":10,"sha256":"ab","parts":[],"archive":null})",
       "invalid type: null, expected a boolean at line 1 column 80", "invalid type: null, expected a boolean"},
      {R"({"id":"ffmpeg","version":"7.1","size":1.0,"sha256":"ab","parts":[]})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 41",
       "invalid type: floating point `1.0`, expected u64"},
      {R"({"id":"ffmpeg","version":"7.1","size":-1,"sha256":"ab","parts":[]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 40", "invalid value: integer `-1`, expected u64"},
      {R"({"id":"ffmpeg","version":"7.1","size":"10","sha256":"ab","parts":[]})",
       "invalid type: string \"10\", expected u64 at line 1 column 42", "invalid type: string \"10\", expected u64"},
      {R"({"id":null,"version":"7.1","size":10,"sha256":"ab","parts":[]})",
       "invalid type: null, expected a string at line 1 column 10", "invalid type: null, expected a string"},
      {R"({"id":"ffmpeg","version":"7.1","size":10,"sha256":"ab","parts":null})",
       "invalid type: null, expected a sequence at line 1 column 67", "invalid type: null, expected a sequence"},
      {R"({"id":"ffmpeg","version":"7.1","size":10,"sha256":"ab","parts":[],"id":"x"})",
       "duplicate field `id` at line 1 column 70", reads},
      {R"(5)", "invalid type: integer `5`, expected struct Component at line 1 column 1",
       "invalid type: integer `5`, expected struct Component"},
  };
  for (const auto& reading : cases) check_reading<Component>(reading);

  const auto minimal = read_json_text<Component>(required_five);
  ASSERT_TRUE(minimal.ok());
  // A minimal component leaves each optional member empty and archive true.
  EXPECT_EQ(*minimal,
            (Component{"ffmpeg", "7.1", 10, "ab", {}, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt}));
  // The nine-element array sets archive to false and leaves fileName out.
  EXPECT_FALSE(read_json_text<Component>(R"(["ffmpeg","7.1",10,"ab",[],null,null,null,false])")->archive);
}

TEST(ComponentManifestRecords, IndexAndManifest) {
  // tools, models and speechModels each default to an empty list, so {} and [] read, and the array
  // form holds the three lists. The undeclared games member is skipped whatever it holds. A
  // component refused at any depth is reported with its list path, such as tools[0].
  const ReadingCase index_cases[] = {
      {"{}", reads, reads},
      {"[]", reads, reads},
      {R"([[],[],[]])", reads, reads},
      {R"({"tools":[],"games":[1]})", reads, reads},
      {R"({"tools":null})", "invalid type: null, expected a sequence at line 1 column 13",
       "invalid type: null, expected a sequence"},
      {R"({"tools":{}})", "invalid type: map, expected a sequence at line 1 column 9",
       "invalid type: map, expected a sequence"},
      {R"({"tools":[5]})", "invalid type: integer `5`, expected struct Component at line 1 column 11",
       "invalid type: integer `5`, expected struct Component at `tools[0]`"},
      {R"({"tools":[],"tools":[]})", "duplicate field `tools` at line 1 column 19", reads},
      // One refused component fails the whole index.
      {R"({"tools":[{"id":"ffmpeg","version":"7.1","size":10,"sha256":"ab","parts":[]}],"models":[],)"
       R"("speechModels":[{"id":"m","version":"1"}]})",
       "missing field `size` at line 1 column 130", "missing field `size` at `speechModels[0]`"},
      {R"("x")", "invalid type: string \"x\", expected struct ComponentIndex at line 1 column 3",
       "invalid type: string \"x\", expected struct ComponentIndex"},
  };
  for (const auto& reading : index_cases) check_reading<ComponentIndex>(reading);

  // Other manifest members such as schemaVersion, bundle and shell read without error. components
  // may be left out but not null, and a refusal inside it gets the path components.tools[0].size.
  const ReadingCase manifest_cases[] = {
      {R"({"schemaVersion":3,"bundle":{"version":"1.0"},"shell":{"url":"https://x"}})", reads, reads},
      {R"({"components":{"speechModels":[]}})", reads, reads},
      {R"({"components":null})", "invalid type: null, expected struct ComponentIndex at line 1 column 18",
       "invalid type: null, expected struct ComponentIndex"},
      {R"({"components":{"tools":[{"id":"a","version":"1","size":"1","sha256":"","parts":[]}]}})",
       "invalid type: string \"1\", expected u64 at line 1 column 58",
       "invalid type: string \"1\", expected u64 at `components.tools[0].size`"},
      {R"({"components":{}} x)", "trailing characters at line 1 column 19", not_json},
  };
  for (const auto& reading : manifest_cases) check_reading<SignedManifest>(reading);

  // A manifest holding only schemaVersion compares equal to a default SignedManifest.
  EXPECT_EQ(*read_json_text<SignedManifest>(R"({"schemaVersion":3})"), SignedManifest{});
  // The speech model read here is required_five itself, so its id is ffmpeg and tools stays empty.
  const auto index = read_json_text<ComponentIndex>(R"({"speechModels":[)" + std::string(required_five) + "]}");
  ASSERT_TRUE(index.ok()) << index.error();
  EXPECT_TRUE(index->tools.empty());
  ASSERT_EQ(index->speech_models.size(), 1u);
  EXPECT_EQ(index->speech_models[0].id, "ffmpeg");
}

// Fills every Component member with random values, optional ones through maybe_text, then adds
// parts drawn through below(3), each with a random url and rangeStart that may be absent.
Component random_component(RandomMembers& random) {
  Component component{
      random.text(),       random.text(),       random.u64(),        random.text(), {},
      random.maybe_text(), random.maybe_text(), random.maybe_text(), random.flag(), random.maybe_text()};
  for (auto parts = random.below(3); parts > 0; --parts) {
    component.parts.push_back(
        Part{random.text(), random.maybe_text(), random.maybe_u64(), random.u64(), random.text()});
  }
  return component;
}

TEST(ComponentManifestRecords, WrittenManifestsReadBack) {
  // The fixed seed repeats the same manifests. A quarter of generated_records manifests are built,
  // and each of the three lists gets a count drawn through below(3) of random components.
  RandomMembers random(7103);
  for (int i = 0; i < generated_records / 4; ++i) {
    SignedManifest manifest;
    for (auto* list : {&manifest.components.tools, &manifest.components.models, &manifest.components.speech_models}) {
      for (auto count = random.below(3); count > 0; --count) list->push_back(random_component(random));
    }
    expect_round_trip(manifest);
  }
}

}  // namespace
}  // namespace clipmora::testing_records
