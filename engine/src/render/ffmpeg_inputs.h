#pragma once

// How the files of a render reach FFmpeg. An input is always an existing
// regular file, given as "file:" and its canonical path, so that no path of
// a request can make FFmpeg read a URL, a protocol ("concat:", "subfile:",
// ...) or its standard input. The caption file's path is escaped for the
// filter graph, so that no character of it can end the filter's option or
// the graph's filter.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/edit_plan.h"

namespace clipmora {

// "file:" and the canonical path of the file, or none when the path does not
// name an existing regular file (links followed).
std::optional<std::string> ffmpeg_file_input(const std::filesystem::path& path);

// Source id -> the FFmpeg input of that source's video.
using FfmpegSourceInputs = std::map<std::string, std::string>;

// The inputs of every source a segment of the plan uses; fails with "Không
// tìm thấy video nguồn: {}" and the source's path when one is not an
// existing regular file (or holds a NUL character, where the system would
// cut it and so name another file). Expects a validated plan.
Result<FfmpegSourceInputs> resolve_source_inputs(const EditPlan& plan);

// The input of the source; empty (which FFmpeg refuses) for a source the
// inputs do not hold.
std::string source_input(const FfmpegSourceInputs& inputs, const std::string& source_id);

// The FFmpeg inputs of the render's sound files, in order; fails with
// "Thiếu tệp âm thanh đi kèm: {}" and the path when one has gone.
Result<std::vector<std::string>> resolve_sound_inputs(const std::vector<std::filesystem::path>& files);

// Writes a file FFmpeg reads besides its inputs (a filter graph for
// "-filter_complex_script": a graph on the command line is one argument, and
// a plan of some hundred cuts makes it longer than the system lets an
// argument be; or a list of files for the concat demuxer) to a new file at
// `path` (replacing one there), and gives the file's FFmpeg input. Fails
// with the system's error text.
Result<std::string> write_ffmpeg_input_file(const std::filesystem::path& path, std::string_view content);

// The path as the value of a filter option inside a filter graph, without
// quotes: escaped once for the option's value (\ ' :) and once more for the
// graph (\ ' [ ] , ;).
std::string filter_graph_path(const std::filesystem::path& path);

}  // namespace clipmora
