// How the paths of a render reach FFmpeg: inputs only as existing regular
// files, the caption file's path escaped for the filter graph.

#include "render/ffmpeg_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "platform/child_output.h"
#include "platform/files.h"
#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

TEST(FfmpegFileInput, OnlyExistingRegularFilesWithTheirCanonicalPath) {
  testing::TempFolder temp;
  fs::create_directories(temp / "videos");
  ASSERT_TRUE(write_file_bytes(temp / "videos" / "clip.mp4", "x"));
  // The link sits outside the videos folder and points at the clip.
  fs::create_symlink(temp / "videos" / "clip.mp4", temp / "link.mp4");
  const std::string canonical = fs::canonical(temp / "videos" / "clip.mp4").string();

  // The ".." and the link both resolve to the same canonical path, which is prefixed with "file:".
  EXPECT_EQ(ffmpeg_file_input(temp / "videos" / ".." / "videos" / "clip.mp4"), "file:" + canonical);
  EXPECT_EQ(ffmpeg_file_input(temp / "link.mp4"), "file:" + canonical);
  // Each refused entry is empty, a folder, a missing file, a URL, a protocol such as concat: or
  // pipe:, "-" for standard input, or /dev/stdin, which is not a regular file. Every one gives
  // nullopt.
  for (const std::string refused : {std::string(""), (temp / "videos").string(), (temp / "none.mp4").string(),
                                    std::string("http://127.0.0.1/clip.mp4"), std::string("concat:a.mp4|b.mp4"),
                                    std::string("-"), std::string("pipe:0"), std::string("/dev/stdin")}) {
    EXPECT_EQ(ffmpeg_file_input(refused), std::nullopt) << refused;
  }
}

TEST(FfmpegFileInput, EverySourceOfASegmentMustBeAFile) {
  testing::TempFolder temp;
  ASSERT_TRUE(write_file_bytes(temp / "a.mp4", "x"));
  EditPlan plan;
  plan.sources = {{"a", (temp / "a.mp4").string(), "a", 1000, true, 2, 2},
                  {"unused", "concat:x|y", "u", 1000, true, 2, 2},
                  {"url", "http://127.0.0.1/v.mp4", "v", 1000, true, 2, 2}};
  plan.segments = {{"a", 0, 500, "x"}, {"a", 500, 900, "x"}};
  // Only sources used by a segment are resolved. The "unused" concat source and the url source are
  // not checked while no segment names them, and they are left out of the map.
  auto inputs = resolve_source_inputs(plan);
  ASSERT_TRUE(inputs) << inputs.error();
  EXPECT_EQ(*inputs, (FfmpegSourceInputs{{"a", "file:" + fs::canonical(temp / "a.mp4").string()}}));
  EXPECT_EQ(source_input(*inputs, "a"), "file:" + fs::canonical(temp / "a.mp4").string());
  // An id missing from the map gives an empty string rather than an error.
  EXPECT_EQ(source_input(*inputs, "unused"), "");

  // Once a segment uses the URL source, resolving fails and the message names that source's path.
  plan.segments.push_back({"url", 0, 500, "x"});
  EXPECT_EQ(resolve_source_inputs(plan).error(), "Không tìm thấy video nguồn: http://127.0.0.1/v.mp4");
  // The system would read the path only up to the NUL: the existing a.mp4.
  const std::string cut_short = (temp / "a.mp4").string() + std::string(1, '\0') + ".mov";
  // The source path contains a NUL byte. It is refused and reported in full, including the NUL and
  // ".mov".
  plan.sources[2].path = cut_short;
  EXPECT_EQ(resolve_source_inputs(plan).error(), "Không tìm thấy video nguồn: " + cut_short);
  EXPECT_EQ(resolve_sound_inputs({temp / "gone.mp3"}).error(),
            "Thiếu tệp âm thanh đi kèm: " + (temp / "gone.mp3").string());
}

TEST(FilterGraphPath, EscapesForTheOptionAndThenForTheGraph) {
  // Escaping happens in two passes. Take "x:y": the option pass gives x\:y, then the graph pass
  // doubles that backslash, giving x\\:y. A quote becomes \' and then \\\'. Commas, semicolons and
  // brackets are escaped once, by the graph pass only. A backslash becomes four.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/tmp/plain/c.ass", "/tmp/plain/c.ass"},
      {"/tmp/dir it's/c.ass", R"(/tmp/dir it\\\'s/c.ass)"},
      {"/tmp/dir,a;b[c]/c.ass", R"(/tmp/dir\,a\;b\[c\]/c.ass)"},
      {"/tmp/x:y/c.ass", R"(/tmp/x\\:y/c.ass)"},
      {R"(/tmp/back\slash/c.ass)", R"(/tmp/back\\\\slash/c.ass)"},
  };
  for (const auto& [path, escaped] : cases) EXPECT_EQ(filter_graph_path(path), escaped) << path;
}

// The caption file drawn by FFmpeg from folders whose names would break the
// graph if they were not escaped: the frame shows the text.
TEST(FilterGraphPath, FfmpegDrawsCaptionsFromAnyFolderName) {
  testing::TempFolder temp;
  testing::FakeTools tools;  // the real FFmpeg
  // The subtitle script draws "ABC" in white at 40 points, centred on a 160x120 canvas, for the
  // first five seconds.
  const std::string script =
      "[Script Info]\nScriptType: v4.00+\nPlayResX: 160\nPlayResY: 120\n\n[V4+ Styles]\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
      "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
      "MarginR, MarginV, Encoding\n"
      "Style: Default,DejaVu Sans,40,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,5,0,0,0,1\n"
      "\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
      "Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,ABC\n";
  // The folder names mix quotes, graph separators, brackets, a colon and a backslash. The last one
  // holds all of them at once.
  for (const std::string folder : {"dir it's", "dir,a;b[c]", R"(x'y:z,w;[q]\b)"}) {
    fs::create_directories(temp / folder);
    const fs::path captions = temp / folder / "c.ass";
    ASSERT_TRUE(write_file_bytes(captions, script));
    // This renders one black 160x120 frame through the ass filter and writes it to standard output
    // as one gray byte per pixel.
    auto child = tools.start({"ffmpeg",
                              {"-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                               "color=black:s=160x120:d=1", "-filter_complex",
                               "[0:v]null[vcam];[vcam]ass=filename=" + filter_graph_path(captions) + "[vout]", "-map",
                               "[vout]", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"},
                              StdioMode::pipe,
                              StdioMode::pipe});
    ASSERT_TRUE(child) << child.error();
    std::string frame;
    // One deadline covers both reading the output and waiting for the end, so a stuck run fails
    // within kPatience.
    const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    auto output = read_child_output(*child, [&frame](std::string_view bytes) { frame.append(bytes); }, deadline, {});
    ASSERT_TRUE(output) << output.error();
    auto ended = wait_for_child_end(*child, deadline, {});
    ASSERT_TRUE(ended && ended->exit.succeeded()) << folder << ": " << output->error_text;
    // The frame holds exactly 160 x 120 = 19 200 bytes.
    ASSERT_EQ(frame.size(), 160u * 120u) << folder;
    // A byte above 128 is a bright pixel on the black frame. More than 200 of them means the
    // captions were found and drawn, so the escaped path was read correctly.
    const auto lit = std::count_if(frame.begin(), frame.end(), [](char c) { return static_cast<unsigned char>(c) > 128; });
    EXPECT_GT(lit, 200) << folder;
  }
}

}  // namespace
}  // namespace clipmora
