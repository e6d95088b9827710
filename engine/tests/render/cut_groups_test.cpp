// Renders of many cuts in groups: the runs a plan of many cuts makes, what
// each of them reads, and how the main command takes the cuts back out of
// the groups.

#include "render/cut_groups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "render/support/render_fixtures.h"

namespace clipmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

std::size_t count_of(const std::vector<std::string>& arguments, const std::string& wanted) {
  return static_cast<std::size_t>(std::count(arguments.begin(), arguments.end(), wanted));
}

// Every cut is in one group, in plan order, and a run reads at most 16 cuts
// and at most the pixels of 16 cuts of 1080 x 1920 footage: 4 cuts of a
// phone's 2160 x 3840 footage, 1 of 7680 x 4320; a plan that fits renders
// with the one command (one group).
TEST(CutGroups, ARunReadsAtMostSixteenCutsAndTheirPixelsOfFullHdFootage) {
  // Sources "hd" 1080 x 1920, "wide" 1920 x 1080, "4k" 2160 x 3840, "8k"
  // 7680 x 4320, "big" 8192 x 4320, "small" 1280 x 720, "unknown" of no size
  // given (taken for 2160 x 3840).
  const std::vector<SourceVideo> sources = {
      {"hd", "/v/hd.mp4", "hd.mp4", 60'000, true, 1080, 1920},  {"wide", "/v/w.mp4", "w.mp4", 60'000, true, 1920, 1080},
      {"4k", "/v/4k.mp4", "4k.mp4", 60'000, true, 2160, 3840},  {"8k", "/v/8k.mp4", "8k.mp4", 60'000, true, 7680, 4320},
      {"big", "/v/b.mp4", "b.mp4", 60'000, true, 8192, 4320},   {"small", "/v/s.mp4", "s.mp4", 60'000, true, 1280, 720},
      {"unknown", "/v/u.mp4", "u.mp4", 60'000, true, 0, 0}};
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::size_t>> cuts;  // runs of cuts of one source
    std::vector<CutGroup> groups;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"16 hd", {{"hd", 16}}, {{0, 16}}},
      {"17 hd", {{"hd", 17}}, {{0, 16}, {16, 17}}},
      {"16 wide", {{"wide", 16}}, {{0, 16}}},
      {"4 4k", {{"4k", 4}}, {{0, 4}}},
      {"5 4k", {{"4k", 5}}, {{0, 4}, {4, 5}}},
      {"16 4k", {{"4k", 16}}, {{0, 4}, {4, 8}, {8, 12}, {12, 16}}},
      // 3 of 4k and 4 of hd fill a run; the next hd starts one.
      {"mixed", {{"4k", 3}, {"hd", 5}, {"4k", 1}}, {{0, 7}, {7, 9}}},
      {"hd then 4k", {{"hd", 13}, {"4k", 2}}, {{0, 13}, {13, 15}}},
      {"8k", {{"8k", 2}, {"hd", 1}}, {{0, 1}, {1, 2}, {2, 3}}},
      {"larger than a run", {{"hd", 1}, {"big", 2}, {"hd", 1}}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
      {"17 small", {{"small", 17}}, {{0, 16}, {16, 17}}},
      {"unknown size", {{"unknown", 5}}, {{0, 4}, {4, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditPlan plan;
    plan.sources = sources;
    for (const auto& [source, count] : c.cuts) {
      for (std::size_t i = 0; i < count; ++i) plan.segments.push_back(testing::cut(source, i * 1000, i * 1000 + 120));
    }
    EXPECT_EQ(cut_groups(plan, kCutsPerRun, kPixelsPerRun), c.groups);
  }
  // Fewer cuts a run: as many as allowed, the last group the rest.
  EditPlan plan;
  plan.sources = sources;
  plan.segments.assign(5, testing::cut("small", 0, 120));
  EXPECT_THAT(cut_groups(plan, 2, kPixelsPerRun), ElementsAre(CutGroup{0, 2}, CutGroup{2, 4}, CutGroup{4, 5}));
}

// However many cuts a plan has, no FFmpeg run of its render opens more than
// kCutsPerRun cuts of its sources, each decoded on one thread: a thousand
// cuts make 63 groups, whose runs read 16 cuts at most; the main command
// reads two inputs (the picture and the sound of the groups) besides the
// sound effects, and so does each loudness pass (one).
TEST(CutGroups, NoRunOfAThousandCutPlanOpensMoreThanItsGroupsCuts) {
  std::vector<EditSegment> cuts;
  for (std::uint64_t cut = 0; cut < 1000; ++cut) {
    cuts.push_back(testing::cut(cut % 3 == 0 ? "b" : "a", cut * 40 % 50'000, cut * 40 % 50'000 + 120));
  }
  const RenderRequest request = testing::render_request(cuts);
  const FfmpegSourceInputs sources = {{"a", "file:/videos/a.mp4"}, {"b", "file:/videos/b.mp4"}};
  const DecoderMap decoders = {{"b", HardwareDecoder::cuda}};
  const auto groups = cut_groups(request.plan, kCutsPerRun, kPixelsPerRun);
  ASSERT_EQ(groups.size(), 63u);
  std::size_t covered = 0;
  for (const CutGroup& group : groups) {
    ASSERT_EQ(group.first, covered);
    covered = group.end;
    const std::size_t group_cuts = group.end - group.first;
    ASSERT_LE(group_cuts, kCutsPerRun);
    for (const ToolRun& run : {sound_group_command(request, group, sources, {}, "file:/w/g.txt", "/w/sound-0.nut"),
                               picture_group_command(request, group, sources, {}, decoders, "file:/w/g.txt",
                                                     "/w/picture-0.mkv")}) {
      EXPECT_EQ(count_of(run.arguments, "-i"), group_cuts);
      EXPECT_EQ(count_of(run.arguments, "-threads"), group_cuts);
    }
  }
  EXPECT_EQ(covered, cuts.size());

  RenderInputs inputs;
  inputs.part_path = "/out/.clip.part.mp4";
  inputs.sound_inputs = {"file:/sfx/hook/stamp.mp3"};
  const ToolRun main =
      build_grouped_render_command(inputs, "file:/w/picture-list.txt", "file:/w/sound-list.txt", "file:/w/g.txt");
  EXPECT_EQ(count_of(main.arguments, "-i"), 3u);
  EXPECT_EQ(count_of(joined_sound_of_groups("file:/w/sound-list.txt").input_arguments, "-i"), 1u);
}

// A group's runs read its cuts as the single command would, numbered from 0
// within the group, and join the cuts' own chains: its sound exactly, its
// picture losslessly with every frame's time kept.
TEST(CutGroups, AGroupsRunsJoinItsCutsOwnChains) {
  RenderRequest request = testing::render_request(
      {testing::cut("a", 0, 1000), testing::cut("b", 500, 1500), testing::cut("a", 2000, 2240)});
  request.plan.sources[1].has_audio = false;
  const auto cuts = place_cuts(request);
  const CutGroup group{1, 3};
  const auto chains = [&](std::size_t cut, std::size_t input) {
    return cut_chains(request, request.plan.segments[cut], cuts[cut], input);
  };
  EXPECT_EQ(sound_group_graph(request, cuts, group),
            chains(1, 0).sound + chains(2, 1).sound + "[a0][a1]concat=n=2:v=0:a=1[sound]");
  // The picture, each cut with a silence as long as its frames (at 30
  // frames a second, 1,600 samples a frame), which the file keeps beside it:
  // no output of the run is left to a sink.
  EXPECT_EQ(picture_group_graph(request, cuts, group, {}),
            chains(1, 0).picture + "anullsrc=r=48000:cl=stereo,atrim=end_sample=48000,asetpts=PTS-STARTPTS[a0];" +
                chains(2, 1).picture + "anullsrc=r=48000:cl=stereo,atrim=end_sample=11200,asetpts=PTS-STARTPTS[a1];" +
                "[v0][a0][v1][a1]concat=n=2:v=1:a=1[picture][stand]");
  EXPECT_THAT(chains(2, 1).picture, StartsWith("[1:v:0]"));
  // A cut at 0 ms of a file sought by time stamps (MPEG-TS) reads both of
  // its streams in either run: the picture run joins its own sound in place
  // of the silence, the sound run copies its first picture packet to an
  // output that keeps nothing, so that it decodes no picture. So it does not
  // from a file with an index, or from later.
  const SourceSeekings transport = {{"a", {0, std::vector<KeyFrame>{{0, 0}}}}};
  EXPECT_EQ(picture_group_graph(request, cuts, {0, 1}, transport),
            chains(0, 0).picture + chains(0, 0).sound + "[v0][a0]concat=n=1:v=1:a=1[picture][stand]");
  EXPECT_THAT(picture_group_graph(request, cuts, {0, 1}, {}), Not(HasSubstr("[0:a:0]")));
  EXPECT_THAT(picture_group_graph(request, cuts, {2, 3}, transport), Not(HasSubstr("[0:a:0]")));
  const FfmpegSourceInputs ts_sources = {{"a", "file:/videos/a.ts"}, {"b", "file:/videos/b.mp4"}};
  // What the sound run writes after its sound file.
  const auto after_sound_file = [&](const CutGroup& sound_group, const SourceSeekings& seekings) {
    const auto arguments =
        sound_group_command(request, sound_group, ts_sources, seekings, "file:/w/g.txt", "/w/s.nut").arguments;
    return std::vector<std::string>(std::find(arguments.begin(), arguments.end(), "/w/s.nut") + 1, arguments.end());
  };
  EXPECT_THAT(after_sound_file({0, 3}, transport),
              ElementsAre("-map", "0:v:0", "-c:v", "copy", "-frames:v", "1", "-f", "null", "-"));
  EXPECT_THAT(after_sound_file({0, 3}, {}), IsEmpty());
  EXPECT_THAT(after_sound_file({1, 3}, transport), IsEmpty());

  const FfmpegSourceInputs sources = {{"a", "file:/videos/a.mp4"}, {"b", "file:/videos/b.mp4"}};
  // "a" read from its start, as its picture starts 2.1 s into the file.
  const SourceSeekings seekings = {{"a", {2'100'000, std::nullopt}}};
  const std::vector<std::string> cut_inputs = {
      "-threads", "1", "-hwaccel", "d3d11va", "-noaccurate_seek", "-ss", "0.500", "-i", "file:/videos/b.mp4",
      "-threads", "1", "-itsoffset", "-2.000", "-i", "file:/videos/a.mp4"};
  const auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> arguments = {"-hide_banner", "-nostdin", "-loglevel", "error"};
    arguments.insert(arguments.end(), cut_inputs.begin(), cut_inputs.end());
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
  };
  const ToolRun picture =
      picture_group_command(request, group, sources, seekings, {{"b", HardwareDecoder::d3d11va}}, "file:/w/g.txt",
                            "/w/p.mkv");
  EXPECT_EQ(picture.arguments, with({"-filter_complex_script", "file:/w/g.txt", "-map", "[picture]", "-map",
                                     "[stand]", "-fps_mode", "passthrough", "-c:v", "libx264", "-preset",
                                     "ultrafast", "-qp", "0", "-c:a", "flac", "-f", "matroska", "-progress",
                                     "pipe:1", "-nostats", "/w/p.mkv"}));
  EXPECT_EQ(picture.standard_output, StdioMode::pipe);
  EXPECT_EQ(picture.standard_error, StdioMode::pipe);
  // The sound is read on the processor: hardware decoders decode pictures.
  const ToolRun sound = sound_group_command(request, group, sources, seekings, "file:/w/g.txt", "/w/s.nut");
  std::vector<std::string> sound_inputs = cut_inputs;
  sound_inputs.erase(sound_inputs.begin() + 2, sound_inputs.begin() + 4);
  std::vector<std::string> expected = {"-hide_banner", "-nostdin", "-loglevel", "error"};
  expected.insert(expected.end(), sound_inputs.begin(), sound_inputs.end());
  expected.insert(expected.end(), {"-filter_complex_script", "file:/w/g.txt", "-map", "[sound]", "-c:a",
                                   "pcm_f32le", "-f", "nut", "/w/s.nut"});
  EXPECT_EQ(sound.arguments, expected);
}

// The main command splits the groups back into the cuts half a frame
// before the frame where each starts and at the samples of their frames,
// every output a cut (no sink that would have FFmpeg decode ahead of the
// cuts it joins), gives each cut's frames one output frame apart from 0 and
// its samples from 0, and goes on as the single command does, its sound
// effects from input 2 on. It reads the groups' lists with whole paths.
TEST(CutGroups, TheMainCommandTakesTheCutsBackAtTheirFramesAndSamples) {
  RenderRequest request = testing::render_request(
      {testing::cut("a", 0, 1000), testing::cut("b", 0, 240), testing::cut("a", 5000, 5010)});
  request.width = 640;
  request.height = 360;
  RenderInputs inputs;
  inputs.part_path = "/out/.clip.part.mp4";
  inputs.cues = {{std::nullopt, "hook/stamp.mp3", 100, 1.5, 0}};
  inputs.sound_inputs = {"file:/sfx/hook/stamp.mp3"};
  const struct {
    std::uint32_t fps;
    // 30 frames of 1 s, 7 of 240 ms, 1: half a frame before frames 30 and
    // 37 at 30 a second.
    std::string times;
    std::string samples;  // the samples of those frames at 48 kHz
  } cases[] = {
      {30, "0.983333|1.216667", "48000|59200"},
      // 29 frames and 7 (6.96 rounded): half a frame before frames 29 and
      // 36, 7 frames being 11,586.2 samples.
      {29, "0.982759|1.224138", "48000|59586"},
  };
  for (const auto& c : cases) {
    request.fps = c.fps;
    const std::string rate = std::to_string(c.fps);
    const std::string graph = grouped_render_filter_graph(request, inputs);
    EXPECT_THAT(graph, StartsWith("[0:v:0]segment=timestamps=" + c.times + "[p0][p1][p2];"
                                  "[1:a:0]aformat=sample_fmts=fltp:channel_layouts=stereo,asegment=samples=" +
                                  c.samples + "[q0][q1][q2];"
                                  "[p0]setpts=N/(" + rate + "*TB),fps=" + rate + "[v0];[q0]asetpts=N/SR/TB[a0];"
                                  "[p1]setpts=N/(" + rate + "*TB),fps=" + rate + "[v1];[q1]asetpts=N/SR/TB[a1];"
                                  "[p2]setpts=N/(" + rate + "*TB),fps=" + rate + "[v2];[q2]asetpts=N/SR/TB[a2];"
                                  "[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[vjoined][acat];"));
    EXPECT_THAT(graph, Not(HasSubstr("sink")));
    EXPECT_THAT(graph, HasSubstr("[2:a:0]aresample=48000,"));
    EXPECT_THAT(graph, ::testing::EndsWith("[amixed]anull[aout]"));
  }

  const ToolRun main =
      build_grouped_render_command(inputs, "file:/w/picture-list.txt", "file:/w/sound-list.txt", "file:/w/g.txt");
  EXPECT_EQ(main.arguments,
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-loglevel", "error", "-f", "concat", "-safe",
                                      "0", "-i", "file:/w/picture-list.txt", "-f", "concat", "-safe", "0", "-i",
                                      "file:/w/sound-list.txt",
                                      "-i", "file:/sfx/hook/stamp.mp3", "-filter_complex_script", "file:/w/g.txt",
                                      "-map", "[vout]", "-map", "[aout]", "-c:v", "libx264", "-preset", "medium",
                                      "-crf", "20", "-c:a", "aac", "-ar", "48000", "-b:a", "192k", "-movflags",
                                      "+faststart", "-progress", "pipe:1", "-nostats", "/out/.clip.part.mp4"}));
  EXPECT_EQ(main.standard_output, StdioMode::pipe);

  const JoinedSound sound = joined_sound_of_groups("file:/w/sound-list.txt");
  EXPECT_EQ(sound.input_arguments, (std::vector<std::string>{"-f", "concat", "-safe", "0", "-i", "file:/w/sound-list.txt"}));
  EXPECT_EQ(sound.graph, "[0:a:0]aformat=sample_fmts=fltp:channel_layouts=stereo[acat];");
}

}  // namespace
}  // namespace clipmora
