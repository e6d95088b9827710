#pragma once

// The texts of a transcript export: file base names, SRT cues with CR LF
// line ends, and the annotated text report.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "formats/analysis_records.h"

namespace clipmora {

// Milliseconds as HH:MM:SS,mmm (hours not wrapped, at least two digits).
std::string srt_time(std::uint64_t ms);
// Milliseconds as HH:MM:SS.mmm.
std::string format_text_time(std::uint64_t ms);

// Every CR and LF becomes a space; then white space is trimmed at both ends.
std::string single_line_text(std::string_view text);

// One cue: number (position + 1), start --> end (at least 1 ms after the
// start), the segment's text on one line, then an empty line; CR LF ends.
std::string export_srt_cue(std::size_t position, const TranscriptSegment& segment);

// The whole SRT file of a transcript; empty without segments.
std::string export_srt_text(const Transcript& transcript);

// The annotated report of one video: a header, then each segment with its
// times, average word confidence, text and words; LF ends.
std::string export_text_report(const AnalyzedSource& source);

// The base of a video's export file names: the stem of its `name` with the
// characters a file name cannot hold made "-", trimmed of "." and " ", then
// "-" and the first 10 characters of its id, made safe the same way (and
// with "." made "-"), so that the name stays inside the export folder.
std::string export_base_name(const MediaSource& source);

// `base`, or `base` with "-2", "-3", ... when an earlier video of the same
// export took it; the name returned is added to `taken`.
std::string unique_export_base_name(const std::string& base, std::set<std::string>& taken);

}  // namespace clipmora
