// The FFmpeg command line and filter graph of a render.

#include "render/render_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/support/render_fixtures.h"

namespace clipmora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The sound starts at the cut's start on the file's clock (the sound
// before it dropped, silence where the source's sound starts later), ends
// with the cut or its frames, whichever is first, and lasts the cut's frames
// (silence where the source's sound or the cut ends sooner) and is timed by
// its samples, with or without any sound in the cut.
TEST(SegmentAudioChain, TheSoundIsItsFramesLongOnTheFilesClockAndFadedWhereItIsHeard) {
  const std::string kFormat =
      "aresample=48000:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";
  const std::string kFadeIn = ",afade=t=in:st=0:d=0.008";
  const std::string kTimes = ",asetpts=N/SR/TB";
  // 31 ms of sound in a frame of 33.3 ms: too short to fade, then silence.
  EXPECT_EQ(segment_audio_chain(0, true, 31, 1600),
            "[0:a:0]" + kFormat + ",atrim=end_sample=1488,apad=whole_len=1600" + kTimes + "[a0];");
  EXPECT_EQ(segment_audio_chain(2, true, 32, 1600), "[2:a:0]" + kFormat + kFadeIn +
                                                        ",afade=t=out:st=0.024:d=0.008,atrim=end_sample=1536,"
                                                        "apad=whole_len=1600" + kTimes + "[a2];");
  // 12,345 ms in 370 frames at 30 a second, 12,333.3 ms: faded before that end, cut there.
  EXPECT_EQ(segment_audio_chain(1, true, 12'345, 592'000),
            "[1:a:0]" + kFormat + kFadeIn +
                ",afade=t=out:st=12.325:d=0.008,atrim=end_sample=592000,apad=whole_len=592000" + kTimes + "[a1];");
  // 1,020 ms in 31 frames, 1,033.3 ms: faded at the end of the cut, then silence.
  EXPECT_EQ(segment_audio_chain(4, true, 1020, 49'600),
            "[4:a:0]" + kFormat + kFadeIn +
                ",afade=t=out:st=1.012:d=0.008,atrim=end_sample=48960,apad=whole_len=49600" + kTimes + "[a4];");
  // 2,500 ms in 75 frames: silence only where the source has no sound.
  EXPECT_EQ(segment_audio_chain(5, true, 2'500, 120'000),
            "[5:a:0]" + kFormat + kFadeIn +
                ",afade=t=out:st=2.492:d=0.008,atrim=end_sample=120000,apad=whole_len=120000" + kTimes + "[a5];");
  EXPECT_EQ(segment_audio_chain(3, false, 2'500, 120'000),
            "anullsrc=r=48000:cl=stereo,atrim=end_sample=120000,asetpts=PTS-STARTPTS[a3];");
}

TEST(SegmentAudioChain, FramesInSamplesRoundDown) {
  const struct {
    std::uint64_t frames;
    std::uint32_t rate;
    std::uint64_t samples;
  } cases[] = {{30, 30, 48'000}, {7, 30, 11'200}, {1, 24, 2'000}, {1, 7, 6'857}, {22, 7, 150'857}, {0, 30, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(cut_sample_count(c.frames, c.rate), c.samples) << c.frames << " at " << c.rate;
  }
}

// A cut is read from where its picture and sound can be decoded: in a file
// with an index from its own start (FFmpeg's seek finds the key frame), from
// the file's start while the picture has not started, and in a file sought
// by time stamps from the key frame shown at or before its start; its times
// always count from its start.
TEST(CutInput, IsReadFromWhereItsPictureAndSoundCanBeDecoded) {
  const SourceSeeking indexed;
  const SourceSeeking picture_half_a_second_late{500'000, std::nullopt};
  // Key frames every half second from 21.3 ms, each decoded 66.7 ms before it is shown.
  const SourceSeeking time_stamped{21'333, std::vector<KeyFrame>{{21'333, 0}, {521'333, 455}, {1'021'333, 955}}};
  const std::string in = "file:/v/a.mp4";
  const struct {
    const SourceSeeking& seeking;
    std::uint64_t cut_start_ms;
    std::vector<std::string> arguments;
  } cases[] = {
      {indexed, 0, {"-i", in}},
      {indexed, 5000, {"-noaccurate_seek", "-ss", "5.000", "-i", in}},
      {picture_half_a_second_late, 0, {"-i", in}},
      {picture_half_a_second_late, 200, {"-itsoffset", "-0.200", "-i", in}},
      {picture_half_a_second_late, 499, {"-itsoffset", "-0.499", "-i", in}},
      {picture_half_a_second_late, 500, {"-noaccurate_seek", "-ss", "0.500", "-i", in}},
      {time_stamped, 10, {"-itsoffset", "-0.010", "-i", in}},
      {time_stamped, 521, {"-itsoffset", "-0.521", "-i", in}},
      {time_stamped, 522, {"-noaccurate_seek", "-ss", "0.455", "-itsoffset", "-0.067", "-i", in}},
      {time_stamped, 800, {"-noaccurate_seek", "-ss", "0.455", "-itsoffset", "-0.345", "-i", in}},
      {time_stamped, 5000, {"-noaccurate_seek", "-ss", "0.955", "-itsoffset", "-4.045", "-i", in}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_input_arguments(testing::cut("a", c.cut_start_ms, c.cut_start_ms + 1000), in, c.seeking),
              c.arguments)
        << c.cut_start_ms;
  }
}

TEST(VoiceChain, CleanUpThenGain) {
  EXPECT_EQ(voice_chain(true, true, 9.5), "highpass=f=80,afftdn=nr=12:nf=-50:tn=1,volume=9.50dB");
  EXPECT_EQ(voice_chain(true, true, std::nullopt), "highpass=f=80,afftdn=nr=12:nf=-50:tn=1");
  EXPECT_EQ(voice_chain(true, false, -3.456), "volume=-3.46dB");
  EXPECT_EQ(voice_chain(false, false, 9.5), "anull");
  EXPECT_EQ(voice_chain(false, true, 9.5), "highpass=f=80,afftdn=nr=12:nf=-50:tn=1");
}

// A 640 x 360 request of these cuts with every switch off.
RenderRequest small_request(std::vector<EditSegment> cuts) {
  RenderRequest request = testing::render_request(std::move(cuts));
  request.width = 640;
  request.height = 360;
  return request;
}

RenderInputs inputs_for(const RenderRequest& request) {
  RenderInputs inputs;
  inputs.part_path = "/out/.clip.part.mp4";
  for (const SourceVideo& source : request.plan.sources) inputs.source_inputs[source.id] = "file:" + source.path;
  return inputs;
}

TEST(RenderCommand, OneCutWithEverySwitchOff) {
  const RenderRequest request = small_request({testing::cut("a", 1500, 4000)});
  const ToolRun command = build_render_command(request, inputs_for(request), {}, "file:/work/render-graph.txt");
  EXPECT_EQ(command.program, "ffmpeg");
  EXPECT_EQ(command.standard_output, StdioMode::pipe);
  EXPECT_EQ(command.standard_error, StdioMode::pipe);
  const std::string graph =
      "[0:v:0]fps=30:start_time=0,scale=640:360:force_original_aspect_ratio=decrease,pad=640:360:(ow-iw)/2:(oh-ih)/2:"
      "color=black,setsar=1,tpad=stop_mode=clone:stop=75,trim=end_frame=75,format=yuv420p[v0];"
      "[0:a:0]aresample=48000:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,"
      "afade=t=in:st=0:d=0.008,afade=t=out:st=2.492:d=0.008,atrim=end_sample=120000,apad=whole_len=120000,"
      "asetpts=N/SR/TB[a0];"
      "[v0][a0]concat=n=1:v=1:a=1[vjoined][acat];"
      "color=c=black:s=640x360:r=30,format=yuv420p,setsar=1,trim=end_frame=1[vblack];"
      "[vblack][vjoined]concat=n=2:v=1:a=0,fps=30:start_time=0,tpad=stop_mode=clone:stop=75,trim=end_frame=75[vcat];"
      "[vcat]null[vcam];[vcam]null[vout];[acat]anull[avoice];"
      "[avoice]anull[amixed];[amixed]anull[aout]";
  EXPECT_EQ(render_filter_graph(request, inputs_for(request)), graph);
  EXPECT_EQ(command.arguments,
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-loglevel", "error", "-noaccurate_seek", "-ss",
                                      "1.500", "-i", "file:/videos/a.mp4", "-filter_complex_script",
                                      "file:/work/render-graph.txt", "-map", "[vout]", "-map", "[aout]", "-c:v",
                                      "libx264", "-preset", "medium", "-crf", "20", "-c:a", "aac", "-ar", "48000",
                                      "-b:a", "192k", "-movflags", "+faststart", "-progress", "pipe:1", "-nostats",
                                      "/out/.clip.part.mp4"}));
}

TEST(RenderCommand, EveryCutIsAnInputAndHardwareDecodingIsPerSource) {
  RenderRequest request = small_request({testing::cut("a", 0, 1000), testing::cut("b", 0, 500), testing::cut("a", 2000, 3000)});
  request.plan.sources[1].has_audio = false;
  const ToolRun command =
      build_render_command(request, inputs_for(request), {{"a", HardwareDecoder::d3d12va}}, "file:/g.txt");
  const std::vector<std::string> inputs(command.arguments.begin() + 4, command.arguments.begin() + 4 + 15);
  EXPECT_EQ(inputs, (std::vector<std::string>{"-hwaccel", "d3d12va", "-i", "file:/videos/a.mp4", "-i",
                                               "file:/videos/b.mp4", "-hwaccel", "d3d12va", "-noaccurate_seek", "-ss",
                                               "2.000", "-i", "file:/videos/a.mp4", "-filter_complex_script",
                                               "file:/g.txt"}));
  const std::string graph = render_filter_graph(request, inputs_for(request));
  EXPECT_THAT(graph, HasSubstr("anullsrc=r=48000:cl=stereo,atrim=end_sample=24000,asetpts=PTS-STARTPTS[a1];"));
  EXPECT_THAT(graph, HasSubstr("[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[vjoined][acat];"));
}

// Each cut's picture and sound end after its whole number of frames, the
// nearest to its length and one at least, whatever FFmpeg's fps filter
// would make of it; a picture that ends before them holds its last frame.
TEST(RenderCommand, EveryCutIsTrimmedToItsWholeFrames) {
  const struct {
    std::uint32_t fps;
    std::uint64_t cut_ms;
    std::string frames;
    std::string samples;
    std::string sound_to_length;  // the sound of the source
  } cases[] = {
      {30, 1010, "30", "48000", "atrim=end_sample=48000,apad=whole_len=48000"},
      {30, 240, "7", "11200", "atrim=end_sample=11200,apad=whole_len=11200"},
      {30, 10, "1", "1600", "atrim=end_sample=480,apad=whole_len=1600"},
      {24, 1010, "24", "48000", "atrim=end_sample=48000,apad=whole_len=48000"},
      {25, 1020, "26", "49920", "atrim=end_sample=48960,apad=whole_len=49920"},
      {25, 1000, "25", "48000", "atrim=end_sample=48000,apad=whole_len=48000"},
  };
  for (const auto& c : cases) {
    RenderRequest request = small_request({testing::cut("a", 500, 500 + c.cut_ms), testing::cut("b", 0, c.cut_ms)});
    request.plan.sources[1].has_audio = false;
    request.fps = c.fps;
    const std::string graph = render_filter_graph(request, inputs_for(request));
    const std::string rate = std::to_string(c.fps);
    for (const std::string input : {"0", "1"}) {
      EXPECT_THAT(graph, HasSubstr("[" + input + ":v:0]fps=" + rate + ":start_time=0,")) << c.cut_ms << " ms at " << rate;
      EXPECT_THAT(graph, HasSubstr(",tpad=stop_mode=clone:stop=" + c.frames + ",trim=end_frame=" + c.frames +
                                   ",format=yuv420p[v" + input + "];"))
          << c.cut_ms << " ms at " << rate;
    }
    EXPECT_THAT(graph, HasSubstr("," + c.sound_to_length + ",asetpts=N/SR/TB[a0];"))
        << c.cut_ms << " ms at " << rate;
    EXPECT_THAT(graph, HasSubstr("anullsrc=r=48000:cl=stereo,atrim=end_sample=" + c.samples +
                                 ",asetpts=PTS-STARTPTS[a1];"))
        << c.cut_ms << " ms at " << rate;
  }
}

// The card holds the last frame of the cuts for the whole frames nearest its
// time, each one output frame after the one before it from where the cuts
// end, whatever time FFmpeg gives the held frames; the sound is padded by
// the card's time.
TEST(RenderCommand, TheEndCardPadsPictureAndSound) {
  RenderRequest request = small_request({testing::cut("a", 0, 1000)});
  request.options.end_card = true;
  const struct {
    EndCard card;
    std::string frames;  // at 30 frames a second
    std::string pad;
  } cases[] = {
      {{" ", "\t", "", " ", 3000}, "", ""},
      {{"", "0909", "", "", 500}, "45", "1.500"},
      {{"Shop", "", "", "", 20'000}, "240", "8.000"},
      {{"Shop", "", "", "", 2345}, "70", "2.345"},
  };
  for (const auto& [card, frames, pad] : cases) {
    request.end_card = card;
    const std::string graph = render_filter_graph(request, inputs_for(request));
    if (pad.empty()) {
      EXPECT_THAT(graph, Not(HasSubstr("pad_dur"))) << card.phone;
      EXPECT_THAT(graph, HasSubstr("[vcat]null[vcam];")) << card.phone;
    } else {
      // The cuts' frames start before 0.984 s (half a frame before their
      // end at 1 s), the held ones after it.
      EXPECT_THAT(graph, HasSubstr("[vcat]null,tpad=stop_mode=clone:stop=" + frames +
                                   ",setpts='if(lt(T,0.984),PTS,PREV_OUTPTS+1/(30*TB))'[vcam];"));
      EXPECT_THAT(graph, HasSubstr("[amixed]anull,apad=pad_dur=" + pad + "[aout]"));
    }
  }
  request.options.end_card = false;
  EXPECT_THAT(render_filter_graph(request, inputs_for(request)), HasSubstr("[vcat]null[vcam];"));
}

TEST(RenderCommand, SoundEffectsAreSplitCutFadedDelayedAndMixed) {
  RenderRequest request = small_request({testing::cut("a", 0, 5000)});
  RenderInputs inputs = inputs_for(request);
  inputs.cues = {{std::nullopt, "hook/stamp.mp3", 100, 1.5, 0},
                 {550, "hook/coin.mp3", 200, 1.4, 250},
                 {100, "hook/stamp.mp3", 3000, 0.45, 0}};
  inputs.sound_inputs = {"file:/sfx/hook/stamp.mp3", "file:/sfx/hook/coin.mp3"};
  const ToolRun command = build_render_command(request, inputs, {}, "file:/g.txt");
  EXPECT_THAT(command.arguments, ::testing::Contains("file:/sfx/hook/coin.mp3"));
  const auto graph_at = std::find(command.arguments.begin(), command.arguments.end(), "-filter_complex_script");
  ASSERT_NE(graph_at, command.arguments.end());
  EXPECT_EQ(*(graph_at - 4), "-i");
  EXPECT_EQ(*(graph_at - 3), "file:/sfx/hook/stamp.mp3");
  const std::string graph = render_filter_graph(request, inputs);
  const std::string format = "aresample=48000,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";
  EXPECT_THAT(graph, HasSubstr("[1:a:0]" + format + ",highpass=f=110,asplit=2[s0c0][s0c1];"
                               "[s0c0]adelay=100|100,volume=1.500[sfx0];"
                               "[s0c1]atrim=end=0.100,afade=t=out:st=0.000:d=0.150,adelay=3000|3000,volume=0.450[sfx1];"
                               "[2:a:0]" + format + ",highpass=f=110,asplit=1[s1c0];"
                               "[s1c0]atrim=start=0.250,asetpts=PTS-STARTPTS,atrim=end=0.550,"
                               "afade=t=out:st=0.400:d=0.150,adelay=200|200,volume=1.400[sfx2];"
                               "[avoice][sfx0][sfx1][sfx2]amix=inputs=4:duration=first:dropout_transition=0:"
                               "normalize=0[amixed];"));
}

TEST(RenderCommand, TheVoiceChainTheFiltersAndTheLimiterFollowTheSwitches) {
  RenderRequest request = small_request({testing::cut("a", 0, 1000)});
  request.options.normalize_audio = true;
  request.options.clean_voice = true;
  RenderInputs inputs = inputs_for(request);
  inputs.gain_db = 6.126;
  inputs.camera_filter = "scale=w='2*trunc(640*(1)/2)'";
  inputs.duck_filter = "volume='1-0.37*min(1,0)':eval=frame";
  const std::string graph = render_filter_graph(request, inputs);
  EXPECT_THAT(graph, HasSubstr("[vcat]scale=w='2*trunc(640*(1)/2)'[vcam];"));
  EXPECT_THAT(graph, HasSubstr("[acat]highpass=f=80,afftdn=nr=12:nf=-50:tn=1,volume=6.13dB,"
                               "volume='1-0.37*min(1,0)':eval=frame[avoice];"));
  EXPECT_THAT(graph, ::testing::EndsWith(
                         "[amixed]aresample=192000,alimiter=limit=0.66:level=0:attack=1:release=50,aresample=48000[aout]"));
}

TEST(RenderCommand, TheCaptionPathCannotLeaveTheFilter) {
  const RenderRequest request = small_request({testing::cut("a", 0, 1000)});
  RenderInputs inputs = inputs_for(request);
  inputs.caption_file = "/data/it's,[x];y:z/.subtitles-1.ass";
  EXPECT_THAT(render_filter_graph(request, inputs),
              HasSubstr(R"([vcam]ass=filename=/data/it\\\'s\,\[x\]\;y\\:z/.subtitles-1.ass[vout];)"));
}

}  // namespace
}  // namespace clipmora
