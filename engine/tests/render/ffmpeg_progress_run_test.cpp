// The main FFmpeg run: progress lines, failures, cancellation. FFmpeg is a
// script here, so that every output the run must read can be written.

#include "render/ffmpeg_progress_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr auto kRunDeadline = testing::kPatience;

TEST(FfmpegProgressLine, OnlyUnsignedOutputTimesCount) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"out_time_us=+1500000", 1500},
      {"out_time_us=1500999", 1500},
      {"out_time_us=0", 0},
      {"out_time_us=N/A", std::nullopt},
      {"out_time_us=-5", std::nullopt},
      {"out_time_us=", std::nullopt},
      {"out_time_us=+", std::nullopt},
      {"out_time_us=++5", std::nullopt},
      {"out_time_us= 5", std::nullopt},
      {"out_time_us=99999999999999999999999", std::nullopt},
      {"out_time_ms=1500000", std::nullopt},
      {"progress=end", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(progress_line_ms(line), expected) << line;
}

TEST(FfmpegProgressLine, PercentStopsAt99AndIsZeroWithoutAnExpectedLength) {
  EXPECT_EQ(rendering_percent(12'000, 10'000), 99);
  EXPECT_EQ(rendering_percent(10'000, 10'000), 99);
  EXPECT_EQ(rendering_percent(5'000, 10'000), 50);
  EXPECT_EQ(rendering_percent(999, 10'000), 9);
  EXPECT_EQ(rendering_percent(5'000, 0), 0);
}

// The "rendering" events a run sends.
class RecordedEvents {
 public:
  EventSink sink() {
    return EventSink([this](JsonValue payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(payload));
    });
  }
  std::vector<JsonValue> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // processed_ms of each event, with its percent.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress() const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> values;
    for (const auto& event : events()) {
      EXPECT_EQ(event["stage"], "rendering");
      values.emplace_back(event["processed_ms"].get<std::uint64_t>(), event["percent"].get<std::uint64_t>());
    }
    return values;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<JsonValue> events_;
};

class FfmpegProgressRun : public ::testing::Test {
 protected:
  Result<FfmpegOutcome> run(std::uint64_t expected_ms, std::stop_token stop = {}) {
    const ToolRun command{"ffmpeg", {"-progress", "pipe:1"}, StdioMode::pipe, StdioMode::pipe};
    return run_ffmpeg_with_progress(tools_, command, sink_, cancel_, expected_ms, stop);
  }
  // Starts the run on another thread; finish() waits for it with a deadline.
  void run_in_background(std::uint64_t expected_ms, std::stop_token stop = {}) {
    background_ = std::async(std::launch::async, [this, expected_ms, stop] { return run(expected_ms, stop); });
  }
  // The run's outcome; a run that does not end in time is cancelled and fails the test.
  Result<FfmpegOutcome> finish() {
    EXPECT_TRUE(testing::await_in_time(background_, kRunDeadline, [this] { cancel_.set(); }));
    return background_.get();
  }
  // A run left behind by a failed test ends before the test does.
  ~FfmpegProgressRun() override { cancel_.set(); }

  // The pid of a script that writes it ("$$") to `pid` and then waits until killed.
  int recorded_pid() const {
    int pid = 0;
    EXPECT_TRUE(testing::eventually([&] {
      std::ifstream file(temp_ / "pid");
      return static_cast<bool>(file >> pid);
    }));
    return pid;
  }

  testing::TempFolder temp_;
  testing::FakeTools tools_;
  RecordedEvents events_;
  EventSink sink_ = events_.sink();
  CancelFlag cancel_;
  std::future<Result<FfmpegOutcome>> background_;
};

TEST_F(FfmpegProgressRun, ReadsOutputTimesAcrossSplitLinesAndIgnoresTheRest) {
  tools_.script("ffmpeg",
                "printf 'frame=1\\nout_time_us=N/A\\nout_time_us=-5\\nout_time_us=\\nout_time_us=+1500000\\r\\n';"
                "printf 'out_time_us=25'; sleep 0.3; printf '00000\\nprogress=continue\\n';"
                "printf 'out_time_us=12000000\\nout_time_us=4000000'");  // the last line has no line feed
  auto outcome = run(10'000);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, FfmpegOutcome::completed);
  EXPECT_THAT(events_.progress(), ElementsAre(std::pair<std::uint64_t, std::uint64_t>{1500, 15},
                                              std::pair<std::uint64_t, std::uint64_t>{2500, 25},
                                              std::pair<std::uint64_t, std::uint64_t>{12000, 99},
                                              std::pair<std::uint64_t, std::uint64_t>{4000, 40}));
}

// A failed run's message carries FFmpeg's whole error output and, where
// that does not say it, how FFmpeg ended: the signal that ended it (the
// system kills a program that takes too much memory with SIGKILL, and FFmpeg
// then says nothing), or the exit status of a run that said nothing.
TEST_F(FfmpegProgressRun, FailuresCarryFfmpegsWholeErrorOutputAndHowItEnded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"exit 1", "FFmpeg dựng thất bại: thoát với mã 1 mà không báo lỗi."},
      {"printf '  first line\\nsecond line \\377\\n\\n' >&2; exit 3",
       "FFmpeg dựng thất bại: first line\nsecond line \xEF\xBF\xBD"},
      {"kill -KILL $$", "FFmpeg dựng thất bại: bị dừng bởi tín hiệu SIGKILL."},
      {"echo 'Press [q] to stop' >&2; kill -TERM $$",
       "FFmpeg dựng thất bại: Press [q] to stop (bị dừng bởi tín hiệu SIGTERM)"},
  };
  for (const auto& [script, message] : cases) {
    tools_.script("ffmpeg", script);
    auto outcome = run(1000);
    ASSERT_FALSE(outcome) << script;
    EXPECT_EQ(outcome.error(), message) << script;
  }
}

// A run that makes one stretch of a render made by several counts its
// output time from the progress before it, at its share of the work.
TEST_F(FfmpegProgressRun, ARunOfSeveralReportsItsShareOfTheProgress) {
  tools_.script("ffmpeg", "printf 'out_time_us=0\\nout_time_us=2000000\\nout_time_us=3000001\\n'");
  const ToolRun command{"ffmpeg", {"-progress", "pipe:1"}, StdioMode::pipe, StdioMode::pipe};
  auto outcome = run_ffmpeg_with_progress(tools_, command, sink_, cancel_, 10'000, {}, {5000, 2});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_THAT(events_.progress(), ElementsAre(std::pair<std::uint64_t, std::uint64_t>{5000, 50},
                                              std::pair<std::uint64_t, std::uint64_t>{6000, 60},
                                              std::pair<std::uint64_t, std::uint64_t>{6500, 65}));
}

TEST_F(FfmpegProgressRun, ErrorOutputIsDrainedWhileProgressIsRead) {
  // Far more than a pipe holds: a runner that read standard error only at
  // the end would wait for ever.
  tools_.script("ffmpeg", "head -c 400000 /dev/zero | tr '\\0' e >&2; echo out_time_us=1000000; exit 1");
  run_in_background(2000);
  auto result = finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().size(), std::string("FFmpeg dựng thất bại: ").size() + 400'000);
  EXPECT_THAT(events_.progress(), ElementsAre(std::pair<std::uint64_t, std::uint64_t>{1000, 50}));
}

TEST_F(FfmpegProgressRun, AnUnreadableLineOrAMissingProgramFails) {
  tools_.script("ffmpeg", "printf 'out_time_us=1\\377\\n'; exec sleep 600");
  run_in_background(1000);
  EXPECT_THAT(finish().error(), StartsWith("Không đọc được tiến độ FFmpeg: "));

  tools_.remove("ffmpeg");
  EXPECT_EQ(run(1000).error(), "Không thể khởi động FFmpeg: No such file or directory");
}

TEST_F(FfmpegProgressRun, ACancelOrTheEndOfTheRequestStopsFfmpegAtOnce) {
  tools_.script("ffmpeg", "echo $$ > '" + (temp_ / "pid").string() + "'; echo out_time_us=500000; exec sleep 600");
  for (const bool by_cancel : {true, false}) {
    cancel_ = CancelFlag();
    fs::remove(temp_ / "pid");
    std::stop_source request;
    run_in_background(1000, request.get_token());
    const int pid = recorded_pid();
    if (by_cancel) {
      cancel_.set();
    } else {
      request.request_stop();
    }
    auto result = finish();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, FfmpegOutcome::cancelled) << by_cancel;
    EXPECT_TRUE(testing::process_is_gone(pid)) << by_cancel;
  }
}

TEST_F(FfmpegProgressRun, ACancelBeforeTheStartStopsFfmpegBeforeAnyRead) {
  cancel_.set();
  tools_.script("ffmpeg", "echo out_time_us=500000; exit 0");
  run_in_background(1000);
  auto result = finish();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, FfmpegOutcome::cancelled);
  EXPECT_TRUE(events_.events().empty());
}

}  // namespace
}  // namespace clipmora
