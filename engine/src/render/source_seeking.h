#pragma once

// Where FFmpeg starts reading a source for a cut, so that the picture and
// the sound at the cut's start can both be decoded, each on the file's clock
// (its start being its earliest stream's). In a file with an index (MP4,
// MOV, Matroska, AVI, ...) FFmpeg's seek lands every stream on the picture's
// key frame at or before the time asked for; where the picture has no key
// frame yet (it starts after the sound, as phones and recorders often do) it
// lands on the first one and the sound before it is lost, so a cut that
// starts before the picture is read from the file's start. In MPEG-TS and
// MPEG-PS FFmpeg seeks by time stamps alone and lands between key frames,
// where the frames up to the next key frame cannot be decoded, so a cut is
// read from the key frame at or before its start; the key frames are found
// once per source from the flags of its picture's packets.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "formats/edit_plan.h"
#include "render/ffmpeg_inputs.h"
#include "tools/tool_runner.h"

namespace clipmora {

// A key frame of a picture that FFmpeg seeks by time stamps.
struct KeyFrame {
  std::uint64_t shown_us = 0;  // when it is shown, on the file's clock
  // Where a seek lands on its packet: its decoding time on the file's clock,
  // rounded up to a whole millisecond; 0 when that is the file's start.
  std::uint64_t seek_ms = 0;

  bool operator==(const KeyFrame&) const = default;
};

// What a render knows of one source for its seeks. The default, a picture
// from the file's start in a file with an index, makes every cut seek to its
// own start.
struct SourceSeeking {
  std::uint64_t picture_start_us = 0;  // on the file's clock
  // For a file that FFmpeg seeks by time stamps: its picture's key frames,
  // in order, up to the last cut's start; none for a file with an index.
  std::optional<std::vector<KeyFrame>> key_frames;

  bool operator==(const SourceSeeking&) const = default;
};

// Source id -> what the render knows of its seeks; a source without an
// entry has the default.
using SourceSeekings = std::map<std::string, SourceSeeking>;

// What the render knows of the source of this id (the default for one the
// map does not hold).
const SourceSeeking& source_seeking(const SourceSeekings& seekings, const std::string& source_id);

// Where FFmpeg seeks, in milliseconds of the file's clock, to read a cut
// from `cut_start_ms`; none when it reads the file from its start.
std::optional<std::uint64_t> cut_seek_ms(const SourceSeeking& seeking, std::uint64_t cut_start_ms);

// How long one ffprobe run of the seeking probe may take before it is
// killed and its source keeps the default.
inline constexpr std::chrono::seconds kSeekingProbeTimeLimit{120};

// Asks ffprobe about every source of the plan's cuts that `inputs` holds,
// one at a time: its format and where its picture starts and, in a file
// FFmpeg seeks by time stamps, its picture's key frames up to a second past
// its last cut's start (the packets read up to there, nothing decoded).
// Never fails: a source whose report cannot be had or read keeps the
// default. A stop kills the running ffprobe and starts none for the sources
// after it, which keep the default.
SourceSeekings probe_source_seekings(const ToolRunner& tools, const EditPlan& plan, const FfmpegSourceInputs& inputs,
                                     std::stop_token stop,
                                     std::chrono::milliseconds time_limit = kSeekingProbeTimeLimit);

}  // namespace clipmora
