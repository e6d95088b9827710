// Listing projects (the work of list_project_documents) over a storage root
// of 1,000 projects, each analysed and corrected: two videos of 40 sentences
// with their words, a plan and an export, about 72 KiB of project.json. The
// figure that matters is projects per second (items_per_second).

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "json/json_record.h"
#include "storage/project_list.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

// The fixture holds 1000 projects, each with two videos of 40 sentences, which gives 80
// corrections per project.
constexpr int kProjects = 1'000;
constexpr int kSentencesPerVideo = 40;

// Starts from testing::sample_project with id "du-an-N" and adds the analysis, corrections, plan
// and export.
ProjectDocument analysed_project(int number) {
  ProjectDocument project =
      testing::sample_project("du-an-" + std::to_string(number), "Dự án số " + std::to_string(number));
  // The day is 10 + number % 20 and the fraction is the number itself, so the timestamps vary
  // across projects. Project 27, for example, gets day 17 and fraction 27.
  project.updated_at = "2024-05-" + std::to_string(10 + number % 20) + "T10:00:00." + std::to_string(number) + "Z";
  std::vector<std::string> texts;
  for (int i = 0; i < kSentencesPerVideo; ++i) texts.push_back("Câu nói số " + std::to_string(i) + " về sản phẩm mới");
  ProjectAnalysis analysis;
  analysis.schema_version = 1;
  // Two sources with 16-character ids. Their file names come from the first four characters, such
  // as "aaaa.mp4".
  for (const char* video : {"aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb"}) {
    auto source = testing::sample_analyzed_source(video, std::string(video, 4) + ".mp4", texts);
    project.source_paths.push_back(source.source.path);
    project.sources.push_back(source.source);
    // One correction per transcript segment. Its corrected text is the segment text with a period
    // added.
    for (const auto& segment : source.analysis.transcript.segments) {
      AiCorrectedTranscript correction;
      correction.source_id = source.source.id;
      correction.segment_id = segment.id;
      correction.start_ms = segment.start_ms;
      correction.end_ms = segment.end_ms;
      correction.original_text = segment.text;
      correction.corrected_text = segment.text + ".";
      correction.subtitle_text = segment.text;
      project.corrections.push_back(std::move(correction));
    }
    analysis.sources.push_back(std::move(source));
  }
  project.analysis = analysis;
  EditPlan plan;
  plan.schema_version = 1;
  plan.segments = {EditSegment{"aaaaaaaaaaaaaaaa", 0, 5'000, "mở đầu"}};
  project.plan = plan;
  project.exports = {ExportRecord{"/out/video.mp4", 30'000, 5'000'000, "2024-05-01T00:00:00Z"}};
  return project;
}

// All 1000 project.json files are written once, before timing. Each iteration then lists them from
// disk.
void BM_ListProjectDocuments(benchmark::State& state) {
  testing::TempFolder root;
  const auto directories = testing::directories_under(root.path());
  const auto projects = directories.data_dir / "projects";
  for (int number = 0; number < kProjects; ++number) {
    const auto project = analysed_project(number);
    std::filesystem::create_directories(projects / project.id);
    std::ofstream(projects / project.id / "project.json") << write_pretty_json(project);
  }
  for (auto _ : state) {
    auto summaries = list_project_summaries(directories);
    // The run is skipped unless every written project comes back as a row.
    if (!summaries || summaries->rows.size() != kProjects) state.SkipWithError("the list is incomplete");
    benchmark::DoNotOptimize(summaries);
  }
  // Counting each listed project as an item makes items_per_second equal projects per second.
  state.SetItemsProcessed(state.iterations() * kProjects);
}
// Real time is used because the listing is dominated by file reads, not processor time.
BENCHMARK(BM_ListProjectDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace clipmora
