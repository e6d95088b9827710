/*
 * Serves every GET and POST path on a loopback port through one handler. The handler records the
 * request with its header names in lower case, and reply_to picks the reply under mutex_: from the
 * responder when one is set, otherwise from the queue. A whole reply is sent at once. The others
 * stream the first bytes of the body and then drop the connection, at once or after a hang. The
 * destructor sets closing_ to release hangs, then stops the server and joins its thread.
 */
#include "support/fake_ai_provider.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "core/base64.h"
#include "core/json_value.h"
#include "testing/background_listener.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

// Caps a hang, so a reply that is never released still ends.
constexpr auto kLongestHang = kPatience;

std::string lower(std::string text) {
  // Each byte is cast to unsigned char, because std::tolower needs a value an unsigned char can
  // hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  // Stored names are lower case, so the lookup name is lowered too.
  const auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

FakeAiProvider::FakeAiProvider() : server_(std::make_unique<httplib::Server>()) {
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded{request.method, request.target, {}, request.body};
    for (const auto& [name, value] : request.headers) recorded.headers[lower(name)] = value;
    const ScriptedReply reply = reply_to(recorded);
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    if (reply.ending == ScriptedReply::Ending::whole) {
      response.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    // substr caps the count at the body's length. For a 10-byte body and bytes_before_ending 4,
    // only the first 4 bytes are sent.
    const std::string head = reply.body.substr(0, reply.bytes_before_ending);
    response.set_chunked_content_provider(
        reply.content_type, [this, head, ending = reply.ending](std::size_t, httplib::DataSink& sink) {
          if (!head.empty()) sink.write(head.data(), head.size());
          if (ending == ScriptedReply::Ending::hang) {
            std::unique_lock lock(mutex_);
            // Wakes early once the destructor sets closing_, and otherwise after kLongestHang.
            released_.wait_for(lock, kLongestHang, [this] { return closing_; });
          }
          return false;  // drop the connection without ending the body
        });
  };
  server_->Post(".*", handle);
  server_->Get(".*", handle);
  // Binds to a free port chosen by the system. A result of zero or less means nothing could be
  // bound.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake AI provider cannot listen");
  thread_ = listen_in_background(*server_);
}

FakeAiProvider::~FakeAiProvider() {
  {
    // closing_ is set under the lock, so a hang about to wait cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  released_.notify_all();
  server_->stop();
  thread_.join();
}

std::string FakeAiProvider::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeAiProvider::queue_reply(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(reply));
}

void FakeAiProvider::set_responder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<RecordedRequest> FakeAiProvider::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

ScriptedReply FakeAiProvider::reply_to(const RecordedRequest& request) {
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before any responder runs, so a test sees a request whose reply is
    // still held back.
    requests_.push_back(request);
    if (!responder_) {
      // The queue is consulted only when no responder is set. An empty queue gives status 500 with
      // the body "nothing scripted".
      if (queued_.empty()) return ScriptedReply{500, "nothing scripted"};
      ScriptedReply reply = std::move(queued_.front());
      queued_.pop_front();
      return reply;
    }
    responder = responder_;
  }
  // Outside the lock: a responder may hold its reply back while the test
  // looks at the requests.
  return responder(request);
}

void write_ai_deployment(const std::filesystem::path& root, const std::string& origin) {
  JsonValue origins = JsonValue::object();
  // All six providers point at the same origin, so one fake serves any of them.
  for (const char* provider : {"gemini", "openai", "deepseek", "grok", "claude", "qwen"}) origins[provider] = origin;
  const JsonValue deployment = {{"keyProtectionFolder", (root / "user-keys").string()},
                                {"aiProviderOrigins", std::move(origins)}};
  std::filesystem::create_directories(root / "config");
  std::ofstream(root / "config" / "deployment.json") << deployment.dump();
}

std::optional<std::string> attached_text_file(const RecordedRequest& request, const std::string& name) {
  // Parsing without exceptions turns an invalid body into a discarded value instead of a throw.
  const auto body = JsonValue::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.contains("messages")) return std::nullopt;
  // Only the first message's content parts are searched, and the first part with a matching
  // filename decides the result.
  for (const auto& part : body["messages"][0]["content"]) {
    if (!part.is_object() || part.value("type", "") != "file" || part["file"].value("filename", "") != name) continue;
    const std::string data = part["file"].value("file_data", "");
    const auto comma = data.find(',');
    // file_data is taken as a prefix, a comma and base64. Only the text after the first comma is
    // decoded, and a value with no comma gives nothing.
    if (comma == std::string::npos) return std::nullopt;
    return decode_base64(std::string_view(data).substr(comma + 1));
  }
  return std::nullopt;
}

std::string escaped_and_split(std::string_view text) {
  std::string escaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == text.size() / 2) escaped += "\\n";
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
    escaped += code;
  }
  return escaped;
}

std::string gemini_reply(const std::string& text) {
  return JsonValue{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}, {"role", "model"}}}}}}}.dump();
}

std::string claude_reply(const std::string& text) {
  return JsonValue{{"content", {{{"type", "text"}, {"text", text}}}}, {"role", "assistant"}}.dump();
}

std::string openai_reply(const std::string& text) {
  return JsonValue{{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}}}}}}.dump();
}

}  // namespace clipmora::testing
