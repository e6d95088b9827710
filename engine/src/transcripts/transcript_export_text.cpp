#include "transcripts/transcript_export_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "core/message_format.h"
#include "core/utf8_text.h"

namespace clipmora {
namespace {

constexpr std::size_t kIdCharactersInName = 10;

std::string padded(std::uint64_t value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string clock_time(std::uint64_t ms, char millisecond_separator) {
  return padded(ms / 3'600'000, 2) + ":" + padded(ms / 60'000 % 60, 2) + ":" + padded(ms / 1000 % 60, 2) +
         millisecond_separator + padded(ms % 1000, 3);
}

// A probability as a percent with `decimals` places, from its exact binary value.
std::string percent_text(double probability, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%%", decimals, probability * 100.0);
  return text;
}

// The segment's number in the report: its id + 1, at least 4 digits.
std::string segment_number(std::uint64_t id) {
  if (id == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
  return padded(id + 1, 4);
}

bool is_file_name_unsafe(char32_t c) {
  return c <= 31 || (c >= 127 && c <= 159) || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
         c == '|' || c == '?' || c == '*';
}

// The text with every character a file name cannot hold made "-"; "." too
// when `dots_unsafe`. Keeps at most `limit` characters.
std::string file_name_safe(std::string_view text, bool dots_unsafe, std::size_t limit) {
  std::string safe;
  std::size_t index = 0;
  for (std::size_t kept = 0; index < text.size() && kept < limit; ++kept) {
    const std::size_t start = index;
    char32_t c = 0;
    const bool well_formed = next_utf8_code_point(text, index, c);
    if (!well_formed || is_file_name_unsafe(c) || (dots_unsafe && c == '.')) {
      safe.push_back('-');
    } else {
      safe.append(text.substr(start, index - start));
    }
  }
  return safe;
}

// The stem of the last path component of `name` ("/" and "\" both
// separate): without its last extension, a dot-file name kept whole; none
// for an empty name, a bare root or "..".
std::optional<std::string_view> file_stem(std::string_view name) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    if (!component.empty() && component != ".") last = component;
    start = end + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return last;
  return last.substr(0, dot);
}

std::string_view trim_dots_and_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(". ");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(". ");
  return text.substr(first, last - first + 1);
}

std::string words_line(const std::vector<TranscriptWord>& words) {
  std::string line = "Từ: ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    const TranscriptWord& word = words[i];
    if (i > 0) line += " | ";
    line += single_line_text(word.text) + " [" + format_text_time(word.start_ms) + "-" + format_text_time(word.end_ms) +
            "; " + percent_text(word.probability, 1) + "]";
  }
  return line;
}

std::string average_confidence(const std::vector<TranscriptWord>& words) {
  if (words.empty()) return "không có";
  double sum = 0.0;
  for (const TranscriptWord& word : words) sum += word.probability;
  return percent_text(sum / static_cast<double>(words.size()), 2);
}

}  // namespace

std::string srt_time(std::uint64_t ms) { return clock_time(ms, ','); }

std::string format_text_time(std::uint64_t ms) { return clock_time(ms, '.'); }

std::string single_line_text(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return std::string(trim_white_space(line));
}

std::string export_srt_cue(std::size_t position, const TranscriptSegment& segment) {
  const std::uint64_t least_end =
      segment.start_ms == std::numeric_limits<std::uint64_t>::max() ? segment.start_ms : segment.start_ms + 1;
  const std::uint64_t end = std::max(segment.end_ms, least_end);
  return std::to_string(position + 1) + "\r\n" + srt_time(segment.start_ms) + " --> " + srt_time(end) + "\r\n" +
         single_line_text(segment.text) + "\r\n\r\n";
}

std::string export_srt_text(const Transcript& transcript) {
  std::string text;
  for (std::size_t i = 0; i < transcript.segments.size(); ++i) text += export_srt_cue(i, transcript.segments[i]);
  return text;
}

std::string export_text_report(const AnalyzedSource& source) {
  const Transcript& transcript = source.analysis.transcript;
  std::uint64_t word_count = 0;
  for (const TranscriptSegment& segment : transcript.segments) word_count += segment.words.size();

  std::string report = "TRANSCRIPT GỐC - CLIPMORA\n";
  report += "Video: " + source.source.name + "\n";
  report += "Đường dẫn nguồn: " + source.source.path + "\n";
  report += "Mô hình: " + source.analysis.model + "\n";
  report += "Ngôn ngữ: " + transcript.language + "\n";
  report += "Độ tin cậy ngôn ngữ: " + percent_text(transcript.language_probability, 2) + "\n";
  report += "Số câu: " + std::to_string(transcript.segments.size()) + "\n";
  report += "Số từ có mốc riêng: " + std::to_string(word_count) + "\n";
  report += "\n";
  for (const TranscriptSegment& segment : transcript.segments) {
    report += "#" + segment_number(segment.id) + " [" + format_text_time(segment.start_ms) + " -> " +
              format_text_time(segment.end_ms) + "] [độ tin cậy trung bình: " + average_confidence(segment.words) +
              "]\n";
    report += single_line_text(segment.text) + "\n";
    if (!segment.words.empty()) report += words_line(segment.words) + "\n";
    report += "\n";
  }
  return report;
}

std::string export_base_name(const MediaSource& source) {
  std::string base = "video";
  if (const auto stem = file_stem(source.name)) {
    const std::string safe = file_name_safe(*stem, false, std::string::npos);
    const std::string_view trimmed = trim_dots_and_spaces(safe);
    if (!trimmed.empty()) base = std::string(trimmed);
  }
  return fill_message("{}-{}", {base, file_name_safe(source.id, true, kIdCharactersInName)});
}

std::string unique_export_base_name(const std::string& base, std::set<std::string>& taken) {
  std::string name = base;
  for (std::uint64_t number = 2; taken.contains(name); ++number) name = base + "-" + std::to_string(number);
  taken.insert(name);
  return name;
}

}  // namespace clipmora
