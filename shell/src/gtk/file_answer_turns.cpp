#include "gtk/file_answer_turns.h"

#include <variant>

#include "platform/files.h"

namespace clipmora {

namespace {

// The handler's answer, with a file body small enough read whole and its
// file closed.
Result<SchemeResponse> answer_in_turn(const SchemeHandler& handler, const std::string& uri) {
  SchemeResponse answer = handler(uri);
  const auto* file = std::get_if<FileBody>(&answer.body);
  if (file == nullptr || file->length > kWholeFileBytes) return answer;
  std::string bytes(static_cast<std::size_t>(file->length), '\0');
  auto read = read_file_at(file->file.get(), 0, bytes.data(), bytes.size());
  if (!read) return read.failure();
  bytes.resize(*read);
  answer.body = std::move(bytes);
  return answer;
}

// Answers the requests no longer wanted, once the queue is settled: an
// answer runs code of the web view's, which may ask for more.
void refuse(const std::vector<FileAnswerTurns::Answer>& unwanted) {
  for (const auto& answer : unwanted) answer(fail(std::string(kNotWantedAnymore)), nullptr);
}

}  // namespace

// A turn is given back wherever its last holder lets go of it.
struct FileAnswerTurns::Turn {
  explicit Turn(std::shared_ptr<FileAnswerTurns> of) : turns(std::move(of)) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() { turns->give_back_turn(); }

  std::shared_ptr<FileAnswerTurns> turns;
};

// One request in its turn: what the worker is given and what it hands back.
struct FileAnswerTurns::Work {
  std::string uri;
  Answer answer;
  std::shared_ptr<void> turn;
  Result<SchemeResponse> outcome = SchemeResponse{};
};

void FileAnswerTurns::take(std::string uri, Answer answer, Wanted wanted) {
  waiting_.push_back({std::move(uri), std::move(answer), std::move(wanted)});
  start_turns();
}

void FileAnswerTurns::start_turns() {
  std::vector<Answer> unwanted;
  while (turns_ < kAnswersAtOnce && !waiting_.empty()) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    if (!next.is_wanted()) {
      unwanted.push_back(std::move(next.answer));
      continue;
    }
    ++turns_;
    auto work = std::make_shared<Work>(
        Work{std::move(next.uri), std::move(next.answer), std::make_shared<Turn>(shared_from_this())});
    workers_.submit([this, work]() mutable {
      work->outcome = answer_in_turn(handler_, work->uri);
      hand_back(std::move(work));
    });
  }
  refuse(unwanted);
}

void FileAnswerTurns::let_go_of_unwanted() {
  std::vector<Answer> unwanted;
  std::erase_if(waiting_, [&unwanted](Waiting& waiting) {
    if (waiting.is_wanted()) return false;
    unwanted.push_back(std::move(waiting.answer));
    return true;
  });
  refuse(unwanted);
}

void FileAnswerTurns::hand_back(std::shared_ptr<Work> done) {
  {
    std::lock_guard lock(back_mutex_);
    finished_.push_back(std::move(done));
    // A wake is still to come for what came back before.
    if (finished_.size() + turns_given_back_ > 1) return;
  }
  wake_();
}

void FileAnswerTurns::give_back_turn() {
  {
    std::lock_guard lock(back_mutex_);
    ++turns_given_back_;
    if (finished_.size() + turns_given_back_ > 1) return;
  }
  wake_();
}

void FileAnswerTurns::serve() {
  std::deque<std::shared_ptr<Work>> done;
  std::size_t given_back = 0;
  {
    std::lock_guard lock(back_mutex_);
    done.swap(finished_);
    given_back = std::exchange(turns_given_back_, 0);
  }
  turns_ -= given_back;
  for (const auto& work : done) {
    // The answer goes here, on the main thread, with what it holds of the
    // request.
    const Answer give = std::move(work->answer);
    give(std::move(work->outcome), std::move(work->turn));
  }
  start_turns();
}

}  // namespace clipmora
