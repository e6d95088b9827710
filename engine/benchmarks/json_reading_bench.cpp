// Reading speed of the engine's JSON text reader, next to nlohmann::json::parse
// on the same text: a project-like document of about 1 MiB (read into records,
// the engine's own source and transcript records among them, and into a
// generic value) and a request line of about 100 bytes. The aim is a reader no
// slower than nlohmann's parser.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"
#include "formats/media_source.h"
#include "formats/transcript_records.h"
#include "server/request.h"

namespace clipmora {
namespace {

// Record that the JSON readers fill. Each member maps to the camelCase key listed in its format
// below.
struct Project {
  std::uint32_t schema_version = 0;
  std::string id;
  std::string name;
  std::vector<MediaSource> sources;
  std::vector<TranscriptSegment> segments;
  std::map<std::string, std::string> reference_scripts;
  std::string planning_instructions;
};
// Found through the std::type_identity<Project> overload. The function-local static builds the
// format once and reuses it on every read. The format is strict, schemaVersion, id and name are
// required members, and the other four are defaulted members.
const JsonRecordFormat<Project>& json_record_format(std::type_identity<Project>) {
  static const JsonRecordFormat<Project> format("Project", JsonStrictness::strict, {
      required_member("schemaVersion", &Project::schema_version),
      required_member("id", &Project::id),
      required_member("name", &Project::name),
      defaulted_member("sources", &Project::sources),
      defaulted_member("segments", &Project::segments),
      defaulted_member("referenceScripts", &Project::reference_scripts),
      defaulted_member("planningInstructions", &Project::planning_instructions),
  });
  return format;
}

// A pretty-printed project of about 1 MiB: Vietnamese transcript sentences
// with their words, times and probabilities.
const std::string& project_text() {
  // The lambda runs once, on the first call, so the 1 MiB text is generated outside every timed
  // loop and shared by the three project benchmarks.
  static const std::string text = [] {
    // Aggregate initialisation in declaration order: version 1, id, name, empty sources, segments
    // and scripts, then the planning instructions.
    Project project{1, "du-an-1", "Giới thiệu sản phẩm mới", {}, {}, {}, "Giữ các câu nói về giá."};
    for (std::uint64_t i = 0; i < 4; ++i) {
      // Four sources that differ only in path and name.
      project.sources.push_back(MediaSource{"0123456789abcdef",
                                            "C:\\Users\\Người bán\\Videos\\clip-" + std::to_string(i) + ".mp4",
                                            "clip-" + std::to_string(i) + ".mp4", 61234, 1080, 1920, 29.97002997002997,
                                            "h264", "aac", true, 48123456});
    }
    project.reference_scripts["kich-ban.md"] = "Xin chào các bạn, hôm nay mình giới thiệu sản phẩm.";
    const char* words[] = {"Xin", "chào", "các", "bạn,", "hôm", "nay", "mình", "giới", "thiệu", "sản", "phẩm", "mới."};
    std::uint64_t id = 0;
    std::string text;
    // The size check uses the text from the last serialisation. Generation therefore stops at the
    // first multiple of 64 segments whose pretty-printed project reaches 1 MiB, so the result is
    // slightly over 1 MiB.
    while (text.size() < 1024 * 1024) {
      TranscriptSegment segment{
          id, id * 3000, id * 3000 + 2800, "Xin chào các bạn, hôm nay mình giới thiệu sản phẩm mới.", {}};
      for (std::uint64_t w = 0; w < 12; ++w) {
        // Word w starts at start_ms + 230 * w and lasts 200 ms. Its probability is 0.5 + ((id * 12
        // + w) mod 500) / 1000, which stays between 0.5 and 0.999; for example, id 1 and w 3 give
        // 15, so 0.515.
        segment.words.push_back(TranscriptWord{segment.start_ms + w * 230, segment.start_ms + w * 230 + 200, words[w],
                                               0.5 + static_cast<double>((id * 12 + w) % 500) / 1000.0});
      }
      project.segments.push_back(std::move(segment));
      ++id;
      // The project is serialised only on every 64th segment rather than after each one.
      if (id % 64 == 0) text = write_pretty_json(project);
    }
    return text;
  }();
  return text;
}

// A request line of about 100 bytes, used both by read_request and by the nlohmann baseline.
const std::string request_line =
    R"({"id":42,"method":"get_app_logs","params":{"projectId":"du-an-1","limit":200,"level":"info"}})";

// Setting bytes processed to iterations × text size makes the benchmark report throughput, which
// can be compared directly with BM_ProjectNlohmannParse on the same text.
void BM_ProjectIntoRecords(benchmark::State& state) {
  const std::string& text = project_text();
  for (auto _ : state) {
    auto project = read_json_text<Project>(text);
    if (!project.ok()) state.SkipWithError(project.error().c_str());
    benchmark::DoNotOptimize(project);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectIntoRecords)->Unit(benchmark::kMillisecond);

// Same text, read into the generic JsonValue instead of typed records.
void BM_ProjectIntoGenericValue(benchmark::State& state) {
  const std::string& text = project_text();
  for (auto _ : state) {
    auto value = read_json_text<JsonValue>(text);
    if (!value.ok()) state.SkipWithError(value.error().c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectIntoGenericValue)->Unit(benchmark::kMillisecond);

// Baseline for the project benchmarks: nlohmann::json::parse on the identical text.
void BM_ProjectNlohmannParse(benchmark::State& state) {
  const std::string& text = project_text();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectNlohmannParse)->Unit(benchmark::kMillisecond);

// Times the engine's whole request reading for one line, not just tokenising it.
void BM_RequestLine(benchmark::State& state) {
  for (auto _ : state) {
    auto request = read_request(request_line);
    if (!request.ok()) state.SkipWithError(request.error().c_str());
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request_line.size()));
}
BENCHMARK(BM_RequestLine);

void BM_RequestLineNlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(request_line);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request_line.size()));
}
BENCHMARK(BM_RequestLineNlohmannParse);

}  // namespace
}  // namespace clipmora
