#pragma once

// An update server on 127.0.0.1 (or 127.0.0.2) for tests: files served by
// path over HTTP and HTTPS (a certificate of a test authority made at run
// time, for "localhost", 127.0.0.1 and 127.0.0.2), with byte ranges,
// switchable faults per path, error reports received at POST /reports, and
// a log of every request.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_certificates.h"
#include "testing/waiting.h"

namespace httplib {
class Server;
class SSLServer;
}  // namespace httplib

namespace clipmora::testing {

// What the server does wrong for one path.
struct ServedFaults {
  // The first this many requests are answered with `failing_status` and no body.
  int failing_requests = 0;
  int failing_status = 500;
  // Every request is answered with this status (and the body, if any).
  std::optional<int> status;
  // A range request gets status 200 and the whole body.
  bool ignore_range = false;
  // +1 sends one byte more than asked for, -1 one byte less.
  int length_change = 0;
  // The first byte sent is changed.
  bool wrong_byte = false;
  // The connection breaks after half of the body.
  bool drop_midway = false;
  // A pause before each piece of the body (16 KiB).
  std::chrono::milliseconds piece_delay{0};
  // The answer waits until release() (or the shared patience).
  bool hold = false;
  // Every request is answered with status 302 and this Location.
  std::optional<std::string> redirect_to;
};

struct LoggedRequest {
  std::string method;
  std::string path;
  bool tls = false;
  std::optional<std::string> range;
  std::optional<std::string> user_agent;
  std::optional<std::string> cache_control;
  std::string body;
};

class LoopbackUpdateServer {
 public:
  // Keeps the test authority's certificate in `work_folder`; listens on
  // `address`.
  explicit LoopbackUpdateServer(const std::filesystem::path& work_folder, std::string address = "127.0.0.1");
  ~LoopbackUpdateServer();
  LoopbackUpdateServer(const LoopbackUpdateServer&) = delete;
  LoopbackUpdateServer& operator=(const LoopbackUpdateServer&) = delete;

  std::string http_origin() const;   // http://<address>:<port>
  std::string https_origin() const;  // https://<address>:<port>
  // The same TLS listener by the name "localhost" (on 127.0.0.1).
  std::string https_localhost_origin() const;
  const std::filesystem::path& ca_file() const { return certificates_.ca_file(); }

  // GET `path` answers these bytes (or the file's, read as they are sent).
  void serve(const std::string& path, std::string bytes);
  void serve_file(const std::string& path, const std::filesystem::path& file);
  // GET `path` answers `size` bytes of filler, made as they are sent, so a
  // body far larger than memory can be offered.
  void serve_filler(const std::string& path, std::uint64_t size);
  void set_faults(const std::string& path, ServedFaults faults);
  // Lets every held answer go.
  void release();

  // POST /reports answers this status and body (201 and {"id":"bao-loi-1"}
  // at first).
  void answer_reports(int status, std::string body);

  std::vector<LoggedRequest> requests() const;
  std::vector<LoggedRequest> requests_for(const std::string& path) const;
  // The body bytes sent so far in answers to GET `path`.
  std::uint64_t body_bytes_sent(const std::string& path) const;
  // Waits until `count` requests for the path have come, at most `timeout`.
  bool wait_for_requests(const std::string& path, std::size_t count,
                         std::chrono::milliseconds timeout = kPatience) const;
  // The most answers that were being sent at one time.
  int max_concurrent_answers() const;

 private:
  struct Resource;
  struct State;
  void add_routes(httplib::Server& server, bool tls);

  TestCertificates certificates_;
  std::string address_;
  std::shared_ptr<State> state_;
  std::unique_ptr<httplib::Server> plain_;
  std::unique_ptr<httplib::SSLServer> secure_;
  int plain_port_ = 0;
  int secure_port_ = 0;
  std::thread plain_thread_;
  std::thread secure_thread_;
};

}  // namespace clipmora::testing
