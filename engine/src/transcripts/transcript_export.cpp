/*
 * Exports each analyzed video's transcript into a new, uniquely named folder under a chosen
 * directory. export_project_transcripts checks that every transcript is complete and takes one
 * clock stamp. It then checks the directory, creates the folder and writes three files per video
 * through export_video. A manifest with the summed counts is written last. Each file goes through
 * write_export_file's atomic replace, and the first failure ends the export, leaving earlier files
 * in place. taken_names is shared by reference across the videos for choosing their base names.
 */
#include "transcripts/transcript_export.h"

#include <set>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/atomic_replace.h"
#include "tools/tool_launcher.h"
#include "transcripts/transcript_export_text.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// The schema version goes into each video document and into the manifest.
constexpr std::uint32_t kExportSchemaVersion = 1;
// Numbers 0 to 99 give 100 candidate folder names per stamp.
constexpr int kMaxFolderNumber = 99;

// The new export folder: the stamp's name, or the first free numbered one.
Result<fs::path> create_export_folder(const fs::path& parent, std::uint64_t stamp) {
  const std::string stamp_text = std::to_string(stamp);
  for (int number = 0; number <= kMaxFolderNumber; ++number) {
    const std::string name = number == 0
                                 ? fill_message("clipmora-transcript-{}", {stamp_text})
                                 : fill_message("clipmora-transcript-{}-{}", {stamp_text, std::to_string(number)});
    // An error ends the search; a false result means the name is taken, so the next number is
    // tried, e.g. stamp 42 tries "clipmora-transcript-42", then "clipmora-transcript-42-1".
    auto created = create_new_directory(parent / name);
    if (!created) return fail(fill_message("Không tạo được thư mục transcript: {}", {created.error()}));
    if (*created) return parent / name;
  }
  // Reached only when all 100 names already exist.
  return fail("Không tạo được tên thư mục transcript duy nhất.");
}

JsonValue video_document(const AnalyzedSource& source, std::uint64_t stamp) {
  JsonValue document = JsonValue::object();
  // The same stamp is used for the folder name and for every document of one export.
  document["exportedAtUnixMs"] = stamp;
  document["model"] = source.analysis.model;
  document["schemaVersion"] = kExportSchemaVersion;
  document["source"] = to_json_value(source.source);
  document["sourceFingerprint"] = source.analysis.source_fingerprint;
  document["transcript"] = to_json_value(source.analysis.transcript);
  return document;
}

JsonValue manifest_document(const TranscriptExportSummary& summary, std::uint64_t stamp) {
  JsonValue document = JsonValue::object();
  document["exportedAtUnixMs"] = stamp;
  document["files"] = to_json_value(summary.files);
  document["schemaVersion"] = kExportSchemaVersion;
  document["segmentCount"] = summary.segment_count;
  document["sourceCount"] = summary.source_count;
  document["wordCount"] = summary.word_count;
  return document;
}

Result<TranscriptExportItem> export_video(const fs::path& folder, const AnalyzedSource& source,
                                                std::uint64_t stamp, std::set<std::string>& taken_names) {
  // The same set is used for every video of the export, so base names are chosen against it.
  const std::string base = unique_export_base_name(export_base_name(source.source), taken_names);
  const fs::path json_path = folder / (base + ".transcript.json");
  const fs::path srt_path = folder / (base + ".transcript.srt");
  const fs::path text_path = folder / (base + ".transcript.txt");
  if (auto written = write_export_file(json_path, write_pretty_json(video_document(source, stamp))); !written) {
    return written.failure();
  }
  const Transcript& transcript = source.analysis.transcript;
  if (auto written = write_export_file(srt_path, export_srt_text(transcript)); !written) return written.failure();
  if (auto written = write_export_file(text_path, export_text_report(source)); !written) return written.failure();

  // The word count starts at zero and is summed over the segments below.
  TranscriptExportItem item{source.source.id,
                            source.source.name,
                            path_text(json_path),
                            path_text(srt_path),
                            path_text(text_path),
                            transcript.segments.size(),
                            0};
  for (const TranscriptSegment& segment : transcript.segments) item.word_count += segment.words.size();
  return item;
}

}  // namespace

Result<fs::path> check_export_directory(std::string_view directory) {
  // A text that cannot become a path, an empty path and a path that is not a folder all get the
  // same message.
  const auto folder = path_from_text(trim_white_space(directory));
  std::error_code error;
  if (!folder || folder->empty() || !fs::is_directory(*folder, error)) {
    return fail("Thư mục xuất transcript không tồn tại hoặc không phải thư mục.");
  }
  // Canonical form makes the folder and every path reported in the summary absolute, with links
  // resolved.
  fs::path canonical = fs::canonical(*folder, error);
  if (error) return fail(fill_message("Không chuẩn hóa được thư mục xuất transcript: {}", {error.message()}));
  return canonical;
}

Status write_export_file(const fs::path& path, std::string_view bytes) {
  // replace_file_atomically works through a temporary file in the parent folder, so a path without
  // a parent is refused first.
  if (!path.has_parent_path()) return fail("Tệp transcript không có thư mục cha.");
  return replace_file_atomically(path, bytes,
                                 {.create = "Không tạo được tệp transcript tạm: {}",
                                  .write = "Không ghi được transcript: {}",
                                  .rename = "Không hoàn tất tệp transcript: {}"});
}

Result<TranscriptExportSummary> export_project_transcripts(const ProjectAnalysis& analysis,
                                                                 std::string_view directory) {
  // Both checks come before the clock is read and before any folder is made, so a rejected export
  // creates nothing on disk.
  if (analysis.sources.empty()) return fail("Chưa có kết quả transcript để xuất.");
  for (const AnalyzedSource& source : analysis.sources) {
    if (!source.analysis.transcript_completed) {
      return fail("Cần hoàn tất nhận diện lời thoại cho mọi video trước khi xuất.");
    }
  }
  auto stamp = unix_time_ms();
  if (!stamp) return fail(fill_message("Đồng hồ hệ thống không hợp lệ: {}", {stamp.error()}));
  auto parent = check_export_directory(directory);
  if (!parent) return parent.failure();
  auto folder = create_export_folder(*parent, *stamp);
  if (!folder) return folder.failure();

  TranscriptExportSummary summary;
  summary.directory = path_text(*folder);
  std::set<std::string> taken_names;
  for (const AnalyzedSource& source : analysis.sources) {
    // A failed video ends the export at once; the new folder and the files already written stay.
    auto item = export_video(*folder, source, *stamp, taken_names);
    if (!item) return item.failure();
    summary.segment_count += item->segment_count;
    summary.word_count += item->word_count;
    summary.files.push_back(std::move(*item));
  }
  // Only reached when every source was exported, so this equals the number of sources.
  summary.source_count = summary.files.size();

  const fs::path manifest = *folder / "transcript-manifest.json";
  // The manifest is written only after every video's three files were written.
  if (auto written = write_export_file(manifest, write_pretty_json(manifest_document(summary, *stamp))); !written) {
    return written.failure();
  }
  summary.manifest_path = path_text(manifest);
  return summary;
}

Status open_transcript_directory(const ToolRunner& tools, std::string_view directory) {
  // The same check as for exporting, so only an existing folder is opened, in its canonical form.
  auto folder = check_export_directory(directory);
  if (!folder) return folder.failure();
  if (auto opened = tools.open_in_file_manager(*folder); !opened) {
    return fail(fill_message("Không mở được thư mục transcript: {}", {opened.error()}));
  }
  return {};
}

const JsonRecordFormat<TranscriptExportItem>& json_record_format(std::type_identity<TranscriptExportItem>) {
  // Strict, with all seven members required under their camelCase keys.
  static const JsonRecordFormat<TranscriptExportItem> format("TranscriptExportItem", JsonStrictness::strict, {
      required_member("sourceId", &TranscriptExportItem::source_id),
      required_member("sourceName", &TranscriptExportItem::source_name),
      required_member("jsonPath", &TranscriptExportItem::json_path),
      required_member("srtPath", &TranscriptExportItem::srt_path),
      required_member("textPath", &TranscriptExportItem::text_path),
      required_member("segmentCount", &TranscriptExportItem::segment_count),
      required_member("wordCount", &TranscriptExportItem::word_count),
  });
  return format;
}

const JsonRecordFormat<TranscriptExportSummary>& json_record_format(std::type_identity<TranscriptExportSummary>) {
  // Strict, with all six members required; `files` holds the TranscriptExportItem records in
  // source order.
  static const JsonRecordFormat<TranscriptExportSummary> format("TranscriptExportSummary", JsonStrictness::strict, {
      required_member("directory", &TranscriptExportSummary::directory),
      required_member("manifestPath", &TranscriptExportSummary::manifest_path),
      required_member("files", &TranscriptExportSummary::files),
      required_member("sourceCount", &TranscriptExportSummary::source_count),
      required_member("segmentCount", &TranscriptExportSummary::segment_count),
      required_member("wordCount", &TranscriptExportSummary::word_count),
  });
  return format;
}

}  // namespace clipmora
