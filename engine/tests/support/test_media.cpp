#include "support/test_media.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "platform/child_output.h"
#include "platform/process.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;

// Encoders that every container takes and that are quick at a tiny size.
std::vector<std::string> codec_arguments(const std::string& extension, bool with_sound, bool heavy_picture) {
  std::vector<std::string> video;
  std::vector<std::string> audio;
  if (extension == "webm") {
    // A webm with sound ends as -c:v libvpx -deadline realtime -cpu-used 8 -c:a libopus.
    video = {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8"};
    audio = {"-c:a", "libopus"};
  } else if (extension == "wmv") {
    video = {"-c:v", "wmv2"};
    audio = {"-c:a", "wmav2"};
  } else if (extension == "avi") {
    video = {"-c:v", "mpeg4"};
    if (heavy_picture) video.insert(video.end(), {"-q:v", "1"});
    audio = {"-c:a", "libmp3lame"};
  } else {
    video = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // A quantiser of 0 makes x264 code without loss, which keeps the noise picture large.
    if (heavy_picture) video.insert(video.end(), {"-qp", "0"});
    audio = {"-c:a", "aac"};
  }
  if (with_sound) video.insert(video.end(), audio.begin(), audio.end());
  return video;
}

// std::to_string writes six decimals, so 1.5 becomes "1.500000", which FFmpeg reads as seconds.
std::string seconds_text(double seconds) { return std::to_string(seconds); }

// The lavfi source of the tone or the beeps, which starts at `sound_start`
// of the file or, when the picture starts later, at the file's start.
std::string generated_sound(const ClipOptions& options) {
  // Shifting t by the sound's start puts beeps at whole seconds of the file: with the sound 0.3 s
  // after the picture, its own t of 0.7 gives mod(1.0,1)=0 and a beep. A negative start counts as
  // 0.
  std::string source = options.sound == ClipSound::beeps
                           ? "aevalsrc='if(lt(mod(t+" + seconds_text(std::max(options.sound_start, 0.0)) +
                                 ",1),0.04),0.5*sin(2*PI*1000*t),0)':s=48000"
                           : "sine=frequency=440:sample_rate=44100";
  // Without sound_seconds the source never ends, and the output's -t cuts it.
  if (options.sound_seconds) source += ":d=" + seconds_text(*options.sound_seconds);
  return source;
}

}  // namespace

std::string run_test_ffmpeg(const std::vector<std::string>& arguments, const std::string& log_level) {
  ProcessCommand command;
  command.program = "ffmpeg";
  command.arguments = {"-hide_banner", "-loglevel", log_level, "-nostdin", "-y"};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  command.standard_error = StdioMode::pipe;
  auto child = start_process(command);
  if (!child) throw std::runtime_error("ffmpeg did not start: " + child.error());
  // Output chunks are ignored; the result's error_text holds what FFmpeg wrote to standard error.
  auto output = read_child_output(*child, [](std::string_view) {},
                                  std::chrono::steady_clock::now() + kPatience, {});
  if (!output || output->end != ChildOutputEnd::finished) throw std::runtime_error("ffmpeg did not finish");
  auto exit = child->wait({});
  if (!exit || !exit->succeeded()) throw std::runtime_error("ffmpeg failed: " + output->error_text);
  return output->error_text;
}

fs::path make_test_clip(const fs::path& folder, const std::string& name, const ClipOptions& options) {
  fs::create_directories(folder);
  const fs::path clip = folder / (name + "." + options.extension);
  const bool with_sound = options.sound != ClipSound::none;
  // -itsoffset stamps the input after it that much later.
  std::vector<std::string> arguments;
  // A negative sound_start delays the picture input, which is the first one, by its size.
  if (options.sound_start < 0) arguments = {"-itsoffset", seconds_text(-options.sound_start)};
  const std::string picture_size = options.heavy_picture ? "640x360" : "160x120";
  arguments.insert(arguments.end(),
                   {"-f", "lavfi", "-i", "testsrc2=size=" + picture_size + ":rate=" + options.frame_rate});
  // A positive sound_start delays the sound input that follows; for 0.5, -itsoffset 0.500000 is
  // placed just before it.
  if (with_sound && options.sound_start > 0) {
    arguments.insert(arguments.end(), {"-itsoffset", seconds_text(options.sound_start)});
  }
  std::string sound_filter;  // FFmpeg's filters of the sound, one after another
  switch (options.sound) {
    case ClipSound::none:
      arguments.insert(arguments.end(), {"-t", seconds_text(options.seconds)});
      break;
    case ClipSound::tone:
    case ClipSound::beeps:
      arguments.insert(arguments.end(),
                       {"-f", "lavfi", "-i", generated_sound(options), "-t", seconds_text(options.seconds)});
      break;
    case ClipSound::silence:
      arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "anullsrc=channel_layout=mono:sample_rate=16000", "-t",
                                         seconds_text(options.seconds)});
      break;
    case ClipSound::speech:
      // -shortest ends the clip with the speech, since the picture source has no end.
      arguments.insert(arguments.end(), {"-i", options.speech_file.string(), "-shortest"});
      break;
    case ClipSound::speech_with_non_finite_samples:
      // FFmpeg's expressions give NaN for 0/0 and infinity for 1/0.
      arguments.insert(arguments.end(), {"-i", options.speech_file.string(), "-t", seconds_text(options.seconds)});
      // From 2 to 2.5 s the samples become NaN, from 5 to 5.2 s infinite, and elsewhere they stay
      // as read.
      sound_filter = "aeval=exprs='if(between(t,2,2.5),0/0,if(between(t,5,5.2),1/0,val(0)))':c=same";
      break;
    case ClipSound::click:
      arguments.insert(arguments.end(),
                       {"-f", "lavfi", "-i",
                        "aevalsrc='if(between(t," + seconds_text(kClickSeconds) + "," +
                            seconds_text(kClickSeconds + 0.02) + "),0.5*sin(2*PI*1000*t),0)':sample_rate=48000",
                        "-t", seconds_text(options.seconds)});
      break;
  }
  if (options.sound_gap > 0) {
    // N counts the samples before the frame, from the start of the sound.
    if (!sound_filter.empty()) sound_filter += ",";
    // Samples at or after kSoundGapSeconds get sound_gap seconds added to their stamps: with a gap
    // of 0.5, the sample read at 1.0 s is stamped at 1.5 s.
    sound_filter += "asetpts='PTS+gte(N/SR," + seconds_text(kSoundGapSeconds) + ")*" +
                    seconds_text(options.sound_gap) + "/TB'";
  }
  if (!sound_filter.empty()) arguments.insert(arguments.end(), {"-filter:a", sound_filter});
  if (options.heavy_picture) arguments.insert(arguments.end(), {"-filter:v", "noise=alls=40:allf=t"});
  auto codecs = codec_arguments(options.extension, with_sound, options.heavy_picture);
  // Coming after the container's own audio encoder, this one replaces it, so the float samples
  // reach the file.
  if (options.sound == ClipSound::speech_with_non_finite_samples) codecs.insert(codecs.end(), {"-c:a", "pcm_f32le"});
  arguments.insert(arguments.end(), codecs.begin(), codecs.end());
  // Else MP4 gets copies of the first frame from 0 on.
  if (options.sound_start < 0) arguments.insert(arguments.end(), {"-fps_mode", "vfr"});
  if (options.extension == "mts" || options.extension == "m2ts") arguments.insert(arguments.end(), {"-f", "mpegts"});
  arguments.push_back(clip.string());
  run_test_ffmpeg(arguments);
  return clip;
}

fs::path make_audio_only_file(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  const fs::path file = folder / (name + ".mp4");
  run_test_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "1", "-c:a", "aac", file.string()});
  return file;
}

fs::path write_fake_tool(const fs::path& folder, const std::string& name, const std::string& body) {
  fs::create_directories(folder);
  const fs::path tool = folder / name;
  std::ofstream(tool, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
  // The script can be run by its owner and group; others get no rights.
  fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return tool;
}

// Signal 0 only checks for the process; one that exists but cannot be signalled gives EPERM and
// counts as present.
bool process_is_gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace clipmora::testing
