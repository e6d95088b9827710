// The handler of a scheme that opens files runs on worker threads, several
// at once, while the main thread takes the page's requests and hands out
// their answers.

#include "gtk/file_answer_turns.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/files.h"
#include "testing/process_state.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The file the URI names, open, as the asset scheme answers; 404 when
// there is none.
SchemeResponse open_file_answer(std::string_view uri) {
  auto file = open_regular_file_for_reading(fs::path(uri));
  auto length = file ? open_file_size(file->get()) : Result<std::uint64_t>(file.failure());
  if (!length) return SchemeResponse{404, {}, std::string("không có")};
  return SchemeResponse{200, {}, FileBody{std::move(file).value(), *length}};
}

// Turns whose workers wake the test's thread, which serves them as the
// main loop would.
struct ServedTurns {
  explicit ServedTurns(SchemeHandler handler)
      : turns(std::make_shared<FileAnswerTurns>(std::move(handler), [this] { woken = true; })) {}

  // Serves the turns whenever woken until `done` holds; false past the
  // deadline.
  template <class Done>
  bool serve_until(Done&& done, std::chrono::milliseconds deadline = testing::kPatience) {
    return testing::eventually(
        [&] {
          if (woken.exchange(false)) turns->serve();
          return done();
        },
        deadline);
  }

  std::atomic<bool> woken{false};
  std::shared_ptr<FileAnswerTurns> turns;
};

// Frames of a few hundred KB, as the page shows them, come read whole with
// their files closed; a model of several MB stays open to be streamed; a
// missing file is answered as the handler said. Each request is answered
// once with its own file.
TEST(FileAnswerTurnsConcurrency, EveryRequestIsAnsweredOnceWithItsOwnFileAndSmallFilesComeReadWhole) {
  testing::TempFolder folder;
  const fs::path root = fs::canonical(folder.path());
  constexpr int kFrames = 120;
  constexpr std::uint64_t kModelBytes = 8u << 20;
  std::map<std::string, std::string> frames;
  for (int i = 0; i < kFrames; ++i) {
    const fs::path frame = root / ("khung-" + std::to_string(i) + ".jpg");
    frames[frame.string()] = std::to_string(i) + std::string(300'000, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(write_file_bytes(frame, frames[frame.string()]).ok());
  }
  const fs::path model = root / "mô hình.bin";
  ASSERT_TRUE(write_file_bytes(model, "").ok());
  fs::resize_file(model, kModelBytes);
  std::vector<std::string> uris;
  for (const auto& [frame, bytes] : frames) {
    uris.push_back(frame);
    uris.push_back(model.string());
    uris.push_back((root / "thiếu.jpg").string());
  }

  std::atomic<int> calls{0};
  ServedTurns served([&calls](std::string_view uri) {
    ++calls;
    return open_file_answer(uri);
  });
  std::map<std::string, std::vector<SchemeResponse>> answers;
  for (const auto& uri : uris) {
    served.turns->take(uri, [&answers, uri](Result<SchemeResponse> answer, std::shared_ptr<void>) {
      ASSERT_TRUE(answer.ok()) << uri << ": " << answer.error();
      answers[uri].push_back(std::move(answer).value());
    });
  }
  std::size_t answered = 0;
  ASSERT_TRUE(served.serve_until([&] {
    answered = 0;
    for (const auto& [uri, given] : answers) answered += given.size();
    return answered == uris.size();
  })) << answered << " of " << uris.size() << " requests answered";
  EXPECT_EQ(calls.load(), static_cast<int>(uris.size()));

  for (const auto& [frame, bytes] : frames) {
    ASSERT_EQ(answers[frame].size(), 1u) << frame;
    const auto* whole = std::get_if<std::string>(&answers[frame][0].body);
    ASSERT_NE(whole, nullptr) << frame << ": a frame was not read whole";
    EXPECT_TRUE(*whole == bytes) << frame << ": another file's bytes";
  }
  ASSERT_EQ(answers[model.string()].size(), static_cast<std::size_t>(kFrames));
  for (const auto& answer : answers[model.string()]) {
    const auto* open = std::get_if<FileBody>(&answer.body);
    ASSERT_NE(open, nullptr) << "the model was read whole";
    EXPECT_EQ(open->length, kModelBytes);
  }
  for (const auto& answer : answers[(root / "thiếu.jpg").string()]) EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(testing::files_open_below(getpid(), root), static_cast<std::size_t>(kFrames))
      << "only the answers that stream hold their files";
  answers.clear();
  EXPECT_EQ(testing::files_open_below(getpid(), root), 0u);
}

// `count` small files named by their number, which the turns read whole.
std::vector<std::string> small_files(const fs::path& folder, int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    files.push_back((folder / ("anh-" + std::to_string(i) + ".jpg")).string());
    EXPECT_TRUE(write_file_bytes(files.back(), std::string(1000, static_cast<char>('a' + i % 26))).ok());
  }
  return files;
}

// The answers given so far, each with the turn it holds, and the files the
// handler was called for, each as often as it was.
struct Answers {
  std::vector<std::pair<std::string, Result<SchemeResponse>>> given;
  std::vector<std::shared_ptr<void>> turns;
  std::mutex called_mutex;
  std::multiset<std::string> called;

  SchemeHandler handler() {
    return [this](std::string_view uri) {
      {
        std::lock_guard lock(called_mutex);
        called.emplace(uri);
      }
      return open_file_answer(uri);
    };
  }
  FileAnswerTurns::Answer answer_for(std::string uri) {
    return [this, uri](Result<SchemeResponse> answer, std::shared_ptr<void> turn) {
      given.emplace_back(uri, std::move(answer));
      turns.push_back(std::move(turn));
    };
  }
  std::size_t calls() {
    std::lock_guard lock(called_mutex);
    return called.size();
  }
  std::size_t calls_for(const std::string& uri) {
    std::lock_guard lock(called_mutex);
    return called.count(uri);
  }
};

// At most 16 answers hold a file or a body at a time: while the first 16
// keep their turns, the 17th request is neither answered nor even looked
// at; a turn given back lets the next request through, and in the end every
// request is answered once.
TEST(FileAnswerTurnsConcurrency, AtMostSixteenAnswersHoldATurnAtOnceAndEachTurnGivenBackLetsTheNextThrough) {
  constexpr std::size_t kAtOnce = 16;
  testing::TempFolder folder;
  const std::vector<std::string> files = small_files(fs::canonical(folder.path()), 40);
  Answers answers;
  ServedTurns served(answers.handler());
  for (const auto& file : files) served.turns->take(file, answers.answer_for(file));

  ASSERT_TRUE(served.serve_until([&] { return answers.given.size() >= kAtOnce; }))
      << answers.given.size() << " answers";
  EXPECT_FALSE(served.serve_until([&] { return answers.given.size() > kAtOnce || answers.calls() > kAtOnce; }, 1s))
      << answers.given.size() << " answers and " << answers.calls() << " files looked at while " << kAtOnce
      << " answers held their turns";

  answers.turns.front().reset();
  ASSERT_TRUE(served.serve_until([&] { return answers.given.size() == kAtOnce + 1; }));
  EXPECT_EQ(answers.given.back().first, files[kAtOnce]) << "the turn went to another request than the next";
  EXPECT_EQ(answers.calls(), kAtOnce + 1);

  answers.turns.clear();
  ASSERT_TRUE(served.serve_until([&] {
    answers.turns.clear();
    return answers.given.size() == files.size();
  })) << answers.given.size() << " of " << files.size() << " answered";
  std::multiset<std::string> answered;
  for (const auto& [file, answer] : answers.given) {
    EXPECT_TRUE(answer.ok()) << file;
    answered.insert(file);
  }
  EXPECT_EQ(answered, std::multiset<std::string>(files.begin(), files.end())) << "not every file answered once";
}

// Requests whose page has gone while they waited for their turn are refused
// without their files being opened, and leave their places to the requests
// of the page after it: at once when the turns are told the page went, and
// otherwise as soon as a turn comes back.
TEST(FileAnswerTurnsConcurrency, WaitingRequestsOfAPageThatWentAreRefusedUnopenedAndLeaveTheirPlaces) {
  constexpr std::size_t kAtOnce = 16;
  for (const bool told : {true, false}) {
    SCOPED_TRACE(told ? "told that the page went" : "finding out when a turn comes back");
    testing::TempFolder folder;
    const fs::path root = fs::canonical(folder.path());
    const std::vector<std::string> old_files = small_files(root, 40);
    fs::create_directories(root / "sau");
    const std::vector<std::string> new_files = small_files(root / "sau", 5);
    auto old_page_shown = std::make_shared<bool>(true);
    Answers answers;
    ServedTurns served(answers.handler());
    for (const auto& file : old_files) {
      served.turns->take(file, answers.answer_for(file), [old_page_shown] { return *old_page_shown; });
    }
    ASSERT_TRUE(served.serve_until([&] { return answers.given.size() == kAtOnce; }));

    // The page is reloaded: its waiting requests are no longer wanted, and
    // the new page asks for its own files.
    *old_page_shown = false;
    if (told) {
      served.turns->let_go_of_unwanted();
      EXPECT_EQ(answers.given.size(), old_files.size()) << "the old page's waiting requests were not answered at once";
    }
    for (const auto& file : new_files) served.turns->take(file, answers.answer_for(file), [] { return true; });
    answers.turns.clear();
    ASSERT_TRUE(served.serve_until([&] {
      answers.turns.clear();
      return answers.given.size() == old_files.size() + new_files.size();
    })) << answers.given.size() << " answered";

    for (std::size_t i = kAtOnce; i < old_files.size(); ++i) {
      EXPECT_EQ(answers.calls_for(old_files[i]), 0u) << old_files[i] << " was looked at after its page went";
    }
    const std::set<std::string> waited_on_the_old_page(old_files.begin() + kAtOnce, old_files.end());
    for (const auto& [file, answer] : answers.given) {
      EXPECT_EQ(answer.ok(), !waited_on_the_old_page.contains(file)) << file;
    }
    for (const auto& file : new_files) EXPECT_EQ(answers.calls_for(file), 1u) << file;
  }
}

}  // namespace
}  // namespace clipmora
