#pragma once

// The answers of a scheme whose handler opens files (the asset scheme),
// given so that the files and the memory they hold stay bounded however
// many the page asks for at once.
//
// A request has its turn while fewer than kAnswersAtOnce others have one:
// its handler is then called on a worker thread, a file body of at most
// kWholeFileBytes is read whole there and its file closed, and the answer
// goes back through the main thread's loop, in the order the workers
// finished, with the turn, which the stream of the answer's body keeps
// until it has sent it all or is dropped (a load that was cancelled). The
// other requests wait in the order they came, holding no file: their paths
// are checked and their files opened only in their turn. A waiting request
// that is no longer wanted (the page that made it has gone) is answered at
// once with a refusal, its file never opened, and leaves its place to those
// behind it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "desktop/scheme_response.h"
#include "platform/thread_pool.h"

namespace clipmora {

// The answers that hold a turn at once: each holds at most one file open
// and one body read whole in memory, so a few dozen descriptors and MB at
// most, while enough bodies are ready to keep the page's share of bytes in
// flight (gtk/body_pacing.h) full.
inline constexpr std::size_t kAnswersAtOnce = 16;
// A file up to this size is read whole in one go: the images the page shows
// (frames and thumbnails of a few hundred KB) then cost one read on a worker
// and hold no descriptor while they are sent. A larger file is streamed
// piece by piece from its open descriptor.
inline constexpr std::uint64_t kWholeFileBytes = std::uint64_t{1} << 20;
// The refusal of a request that was no longer wanted when its turn came.
inline constexpr std::string_view kNotWantedAnymore = "Trang yêu cầu tệp này không còn hiển thị.";

class FileAnswerTurns : public std::enable_shared_from_this<FileAnswerTurns> {
 public:
  // Takes a request's answer, or the system's text for a file that could
  // not be read whole, and its turn; called on the main thread. A request
  // no longer wanted gets kNotWantedAnymore and no turn.
  using Answer = std::function<void(Result<SchemeResponse> answer, std::shared_ptr<void> turn)>;
  // Tells, on the main thread, whether a waiting request is still wanted.
  using Wanted = std::function<bool()>;

  // `handler` is called on worker threads, several at once. `wake` asks the
  // main thread to call serve() soon; it is called from any thread, once
  // for every batch of finished work and turns given back.
  FileAnswerTurns(SchemeHandler handler, std::function<void()> wake)
      : handler_(std::move(handler)), wake_(std::move(wake)) {}

  // Answers the request for `uri` in its turn, or at once when `wanted`
  // (asked whenever a turn comes and by let_go_of_unwanted) says it is no
  // longer wanted; without `wanted` it always is. Main thread only.
  void take(std::string uri, Answer answer, Wanted wanted = {});
  // Main thread: gives the answers the workers have finished, in the order
  // they finished, and the turns given back meanwhile to the requests that
  // wait.
  void serve();
  // Main thread: answers at once every waiting request that is no longer
  // wanted.
  void let_go_of_unwanted();

 private:
  struct Turn;
  struct Work;
  struct Waiting {
    std::string uri;
    Answer answer;
    Wanted wanted;
    bool is_wanted() const { return !wanted || wanted(); }
  };

  void start_turns();
  // From any thread: queues the finished work, or a turn given back.
  void hand_back(std::shared_ptr<Work> done);
  void give_back_turn();

  const SchemeHandler handler_;
  const std::function<void()> wake_;
  // The main thread's.
  std::deque<Waiting> waiting_;
  std::size_t turns_ = 0;
  // What comes back to the main thread: finished work, not yet answered,
  // and the number of turns given back since serve() last ran.
  std::mutex back_mutex_;
  std::deque<std::shared_ptr<Work>> finished_;
  std::size_t turns_given_back_ = 0;
  // Last, so that its threads end before what they use goes.
  GrowingThreadPool workers_;
};

}  // namespace clipmora
