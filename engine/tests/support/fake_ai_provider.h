#pragma once

// A fake AI provider on 127.0.0.1 for the tests of the chat client and the
// provider methods: it records every request and answers each with the reply
// its responder chooses (by default the queued replies, in order). Replies
// may hang until the fake goes, or break off after part of their body.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace clipmora::testing {

struct RecordedRequest {
  std::string method;
  std::string path;                            // with its query, as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The value of a header, whatever the case of its name ("" when not sent).
  std::string header(const std::string& name) const;
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // After sending the status and this many bytes of the body: hang until the
  // fake goes (`hang`) or drop the connection (`break_off`).
  enum class Ending { whole, hang, break_off };
  Ending ending = Ending::whole;
  std::size_t bytes_before_ending = 0;
  std::map<std::string, std::string> headers;  // extra reply headers
};

class FakeAiProvider {
 public:
  using Responder = std::function<ScriptedReply(const RecordedRequest&)>;

  FakeAiProvider();
  ~FakeAiProvider();
  FakeAiProvider(const FakeAiProvider&) = delete;
  FakeAiProvider& operator=(const FakeAiProvider&) = delete;

  // "http://127.0.0.1:<port>".
  std::string origin() const;
  // Answers the next request that no earlier queued reply answers; with
  // none queued a request gets 500 "nothing scripted".
  void queue_reply(ScriptedReply reply);
  // Chooses every reply from the request instead of the queue; the
  // responder may wait, and runs on the fake's threads.
  void set_responder(Responder responder);
  std::vector<RecordedRequest> requests() const;

 private:
  ScriptedReply reply_to(const RecordedRequest& request);

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool closing_ = false;
  std::deque<ScriptedReply> queued_;
  Responder responder_;
  std::vector<RecordedRequest> requests_;
};

// Writes `root`/config/deployment.json for an engine started with
// EngineProcess::start_in(root): its master key in `root`/user-keys and every
// provider's API at `origin`.
void write_ai_deployment(const std::filesystem::path& root, const std::string& origin);

// The content of the text file `name` that an OpenAI-compatible request
// carried as a file part (none when it carried no such file).
std::optional<std::string> attached_text_file(const RecordedRequest& request, const std::string& name);

// The text as the inside of a JSON string the way a hostile provider echoes a
// key: every character a "\u" escape, an escaped line break in the middle.
std::string escaped_and_split(std::string_view text);

// Reply bodies of the three wire families carrying `text`.
std::string gemini_reply(const std::string& text);
std::string claude_reply(const std::string& text);
std::string openai_reply(const std::string& text);

}  // namespace clipmora::testing
