/*
 * Turns the speech model's download reports into the analysis run's "preparing_model" events, with
 * a message chosen by the report's stage.
 */
#include "analysis/model_preparation_progress.h"

#include <cstdio>

#include "core/message_format.h"
#include "vocabulary/progress_payloads.h"

namespace clipmora {
namespace {

// Bytes as whole megabytes (MiB), rounded to the nearest.
std::string megabytes_text(std::uint64_t bytes) {
  char text[32];
  // Divides by 1048576 to get MiB and rounds with "%.0f"; for example, 3,000,000 bytes is about
  // 2.86 MiB and prints "3".
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

std::string preparation_message(const std::string& model_id, const DownloadProgress& report) {
  if (report.stage == "verifying") return "Đang kiểm tra mô hình vừa tải…";
  if (report.stage == "extracting") return "Đang giải nén mô hình…";
  if (report.stage == "downloading") {
    return fill_message("Lần đầu dùng {}: đang tải mô hình {}/{} MB…",
                        {model_id, megabytes_text(report.downloaded_bytes), megabytes_text(report.total_bytes)});
  }
  // Any other stage, including one not listed here, is reported as the model already being
  // present.
  return fill_message("Đã có mô hình {}.", {model_id});
}

}  // namespace

void report_model_preparation(const std::string& model_id, const EventSink& sink, std::uint64_t source_count,
                              DownloadProgress report) {
  AnalysisProgress progress;
  progress.stage = "preparing_model";
  progress.percent = report.percent;
  progress.message = preparation_message(model_id, report);
  // The index is always 0 because preparation happens before any video is handled.
  progress.source_index = 0;
  progress.source_count = source_count;
  emit_analysis_progress(sink, std::move(progress));
}

}  // namespace clipmora
