#pragma once

// Media made at test time: short clips from FFmpeg's lavfi sources, with or
// without sound, in any container, and fake tools that stand in for FFmpeg
// and ffprobe where the real ones cannot reach a case.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clipmora::testing {

enum class ClipSound {
  none,     // a video stream only
  tone,     // a 440 Hz sine
  beeps,    // a 40 ms beep of 1 kHz at half the full level at every whole second of the file's time
  silence,  // an audio stream of digital silence
  speech,   // the audio of `speech_file`
  // The first `seconds` of `speech_file` as 32-bit float PCM (a container
  // that takes it: "mkv"), with stretches of samples that are no number (NaN)
  // and infinite ones in its speech, from 2 s and from 5 s on.
  speech_with_non_finite_samples,
  // Silence with one click, 20 ms of a 1 kHz sine, `kClickSeconds` into the
  // sound track.
  click,
};

inline constexpr double kClickSeconds = 1.5;
// Where `ClipOptions::sound_gap` begins, in seconds of the sound track.
inline constexpr double kSoundGapSeconds = 1.0;

struct ClipOptions {
  double seconds = 1.0;
  std::string extension = "mp4";
  ClipSound sound = ClipSound::tone;
  std::filesystem::path speech_file;  // for ClipSound::speech; the clip lasts as long as it
  std::string frame_rate = "25";      // as FFmpeg takes it ("30000/1001")
  // Seconds by which the sound track starts after the picture (its stream's
  // start time); below 0, the picture starts that much after the sound.
  double sound_start = 0.0;
  // For the tone and the beeps: how long the sound lasts (by default to the
  // end).
  std::optional<double> sound_seconds;
  // Seconds missing from the sound track from `kSoundGapSeconds` into it on:
  // its later samples are stamped that much later.
  double sound_gap = 0.0;
  // A picture that is nearly all of the clip's bytes: 640x360 noise, coded
  // without loss by H.264 (about 10 MB a second) or at MPEG-4's finest
  // quantiser in AVI (about 6 MB a second).
  bool heavy_picture = false;
};

// Runs FFmpeg (from PATH) with the arguments after its usual quiet ones, for
// at most two minutes; gives what it wrote to its standard error. Throws
// std::runtime_error with that text when FFmpeg fails.
std::string run_test_ffmpeg(const std::vector<std::string>& arguments, const std::string& log_level = "error");

// Writes `<folder>/<name>.<extension>` with FFmpeg and returns its path.
// Throws std::runtime_error when FFmpeg fails.
std::filesystem::path make_test_clip(const std::filesystem::path& folder, const std::string& name,
                                     const ClipOptions& options = {});

// An audio-only file (AAC in MP4) of a sine.
std::filesystem::path make_audio_only_file(const std::filesystem::path& folder, const std::string& name);

// Writes an executable shell script `<folder>/<name>` with the body given
// (a "#!/bin/sh" line is put first) and returns its path.
std::filesystem::path write_fake_tool(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& body);

// True when the process of this id is gone (or never was).
bool process_is_gone(int pid);

}  // namespace clipmora::testing
