/*
 * Runs two cpp-httplib listeners, one plain and one TLS, that share one State guarded by a single
 * mutex: the served resources, the faults per path, the request log and the counts of bodies in
 * flight. Tests register bytes, files or filler and faults by path. The GET route reads these
 * under the lock, then answers outside it, streaming the body in pieces through a content
 * provider. Each logged request notifies the condition variable, and release() notifies it too, so
 * wait_for_requests and held answers wake up. The destructor lets held answers go before it stops
 * both servers and joins their threads.
 */
#include "testing/loopback_update_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "testing/background_listener.h"

namespace clipmora::testing {
namespace {

// The most bytes one piece may hold. piece_delay applies once per piece, so a 40 KiB body pauses
// at least three times.
constexpr std::size_t kPieceBytes = 16 * 1024;

// Gives none rather than "" when the header is absent, so the log tells a missing header from an
// empty one.
std::optional<std::string> header_of(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  return request.get_header_value(name);
}

// "bytes=<first>-<last>" with both numbers; nothing for any other text.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_range(const std::string& text) {
  constexpr std::string_view prefix = "bytes=";
  // rfind from position 0 only matches the prefix at the very start.
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  const std::size_t dash = text.find('-', prefix.size());
  // Rejects a missing dash, an empty first number or an empty last number, so open forms such as
  // "bytes=100-" or "bytes=-500" give none.
  if (dash == std::string::npos || dash == prefix.size() || dash + 1 == text.size()) return std::nullopt;
  try {
    return std::make_pair(std::stoull(text.substr(prefix.size(), dash - prefix.size())),
                          std::stoull(text.substr(dash + 1)));
  } catch (const std::exception&) {
    // stoull throws for non-digits such as "bytes=a-b" and for numbers beyond 64 bits. Both give
    // none.
    return std::nullopt;
  }
}

}  // namespace

// The bytes of one path: in memory, a file read as it is sent, or filler.
struct LoopbackUpdateServer::Resource {
  std::string bytes;
  std::optional<std::filesystem::path> file;
  // read() checks filler first and then file, so `bytes` is used only when neither is set.
  bool filler = false;
  // Fixed when the path is registered. For a file this is its size at serve_file time, so a file
  // that later shrinks gives short reads, which the caller pads.
  std::uint64_t size = 0;

  // Up to `count` bytes from `offset`, as far as the resource goes.
  std::string read(std::uint64_t offset, std::size_t count) const {
    if (offset >= size) return {};
    // Clamps to the end: with size 10, offset 8 and count 16, count becomes 2.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
    if (filler) return std::string(count, 'x');
    if (!file) return bytes.substr(offset, count);
    std::string out(count, '\0');
    // The file is opened again for each piece, so no descriptor is held between pieces. A failed
    // open gives an empty piece.
    const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::pread(fd, out.data(), count, static_cast<off_t>(offset));
    ::close(fd);
    out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return out;
  }
};

struct LoopbackUpdateServer::State {
  // Mutable so that const queries can lock and wait.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, std::shared_ptr<const Resource>> resources;
  std::map<std::string, ServedFaults> faults;
  // Failures answered so far per path. set_faults resets it, so failing_requests counts from that
  // call.
  std::map<std::string, int> failed_so_far;
  std::map<std::string, std::uint64_t> body_bytes_sent;
  std::vector<LoggedRequest> log;
  int report_status = 201;
  std::string report_body = R"({"id":"bao-loi-1"})";
  bool released = false;
  int sending = 0;
  int max_sending = 0;

  void start_sending() {
    std::lock_guard lock(mutex);
    // The increment comes before the comparison, so the first answer already makes the peak 1.
    max_sending = std::max(max_sending, ++sending);
  }
  void end_sending() {
    std::lock_guard lock(mutex);
    --sending;
  }
};

// Members are built in declaration order: certificates_ comes before secure_, so the certificate
// and key exist when the TLS server is made.
LoopbackUpdateServer::LoopbackUpdateServer(const std::filesystem::path& work_folder, std::string address)
    : certificates_(work_folder / "test-ca.pem"),
      address_(std::move(address)),
      state_(std::make_shared<State>()),
      plain_(std::make_unique<httplib::Server>()),
      secure_(std::make_unique<httplib::SSLServer>(certificates_.server_certificate(), certificates_.server_key())) {
  if (!secure_->is_valid()) throw std::runtime_error("the TLS test listener cannot start");
  add_routes(*plain_, false);
  add_routes(*secure_, true);
  // Routes are added before binding, and binding comes before listening, so no request meets a
  // server without routes. Any free port is taken, so concurrent tests do not collide.
  plain_port_ = plain_->bind_to_any_port(address_);
  secure_port_ = secure_->bind_to_any_port(address_);
  plain_thread_ = listen_in_background(*plain_);
  secure_thread_ = listen_in_background(*secure_);
}

LoopbackUpdateServer::~LoopbackUpdateServer() {
  // Releasing first wakes handlers held by `hold`. Otherwise stopping and joining could wait out
  // kPatience for each held answer.
  release();
  plain_->stop();
  secure_->stop();
  plain_thread_.join();
  secure_thread_.join();
}

std::string LoopbackUpdateServer::http_origin() const { return "http://" + address_ + ":" + std::to_string(plain_port_); }
std::string LoopbackUpdateServer::https_origin() const {
  return "https://" + address_ + ":" + std::to_string(secure_port_);
}
std::string LoopbackUpdateServer::https_localhost_origin() const {
  return "https://localhost:" + std::to_string(secure_port_);
}

void LoopbackUpdateServer::serve(const std::string& path, std::string bytes) {
  auto resource = std::make_shared<Resource>();
  resource->size = bytes.size();
  resource->bytes = std::move(bytes);
  std::lock_guard lock(state_->mutex);
  // Replacing a path swaps the pointer. An answer already streaming keeps the old resource through
  // its own shared_ptr.
  state_->resources[path] = std::move(resource);
}

void LoopbackUpdateServer::serve_file(const std::string& path, const std::filesystem::path& file) {
  auto resource = std::make_shared<Resource>();
  resource->file = file;
  // file_size throws for a missing file, before anything is registered.
  resource->size = std::filesystem::file_size(file);
  std::lock_guard lock(state_->mutex);
  state_->resources[path] = std::move(resource);
}

void LoopbackUpdateServer::serve_filler(const std::string& path, std::uint64_t size) {
  auto resource = std::make_shared<Resource>();
  resource->filler = true;
  resource->size = size;
  std::lock_guard lock(state_->mutex);
  state_->resources[path] = std::move(resource);
}

void LoopbackUpdateServer::set_faults(const std::string& path, ServedFaults faults) {
  std::lock_guard lock(state_->mutex);
  state_->faults[path] = faults;
  state_->failed_so_far[path] = 0;
}

void LoopbackUpdateServer::release() {
  std::lock_guard lock(state_->mutex);
  state_->released = true;
  state_->changed.notify_all();
}

void LoopbackUpdateServer::answer_reports(int status, std::string body) {
  std::lock_guard lock(state_->mutex);
  state_->report_status = status;
  state_->report_body = std::move(body);
}

std::vector<LoggedRequest> LoopbackUpdateServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

std::vector<LoggedRequest> LoopbackUpdateServer::requests_for(const std::string& path) const {
  std::vector<LoggedRequest> found;
  // Filters a copy taken under the lock, so matching runs without holding it.
  for (auto& request : requests()) {
    if (request.path == path) found.push_back(std::move(request));
  }
  return found;
}

std::uint64_t LoopbackUpdateServer::body_bytes_sent(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->body_bytes_sent.find(path);
  return found == state_->body_bytes_sent.end() ? 0 : found->second;
}

bool LoopbackUpdateServer::wait_for_requests(const std::string& path, std::size_t count,
                                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // The predicate is checked again on each wakeup. It returns false when `timeout` passes short of
  // `count`, and true at once for a count of 0.
  return state_->changed.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(state_->log.begin(), state_->log.end(),
                                                  [&](const LoggedRequest& r) { return r.path == path; })) >= count;
  });
}

int LoopbackUpdateServer::max_concurrent_answers() const {
  std::lock_guard lock(state_->mutex);
  return state_->max_sending;
}

void LoopbackUpdateServer::add_routes(httplib::Server& server, bool tls) {
  // The handlers and providers hold their own pointer to State, which keeps it alive while they
  // run.
  std::shared_ptr<State> state = state_;
  auto log_request = [state, tls](const httplib::Request& request) {
    std::lock_guard lock(state->mutex);
    state->log.push_back(LoggedRequest{request.method, request.path, tls, header_of(request, "Range"),
                                       header_of(request, "User-Agent"), header_of(request, "Cache-Control"),
                                       request.body});
    state->changed.notify_all();
  };

  server.Post("/reports", [state, log_request](const httplib::Request& request, httplib::Response& response) {
    // log_request takes the mutex itself and std::mutex is not recursive, so it must be called
    // before this handler locks.
    log_request(request);
    std::lock_guard lock(state->mutex);
    response.status = state->report_status;
    response.set_content(state->report_body, "application/json");
  });

  server.Get(R"(/.*)", [state, log_request](const httplib::Request& request, httplib::Response& response) {
    log_request(request);
    // The server answers ranges itself, as each test asks it to.
    const_cast<httplib::Request&>(request).ranges.clear();
    std::shared_ptr<const Resource> resource;
    ServedFaults faults;
    bool failing = false;
    {
      std::unique_lock lock(state->mutex);
      if (auto found = state->resources.find(request.path); found != state->resources.end()) resource = found->second;
      if (auto found = state->faults.find(request.path); found != state->faults.end()) faults = found->second;
      // A held answer waits for release() or kPatience, whichever comes first, then goes on. It is
      // counted toward failing_requests only after the wait.
      if (faults.hold) state->changed.wait_for(lock, kPatience, [&] { return state->released; });
      // operator[] makes a 0 entry for a new path. With failing_requests 2, the first two requests
      // fail and the third is served.
      failing = state->failed_so_far[request.path] < faults.failing_requests;
      if (failing) ++state->failed_so_far[request.path];
    }
    // Precedence: failure, then redirect, then a missing resource, then the body.
    if (failing) {
      response.status = faults.failing_status;
      return;
    }
    if (faults.redirect_to) {
      response.status = 302;
      response.set_header("Location", *faults.redirect_to);
      return;
    }
    if (!resource) {
      // A status fault turns the default 404 into that status.
      response.status = faults.status.value_or(404);
      return;
    }

    std::uint64_t offset = 0;
    std::uint64_t length = resource->size;
    response.status = 200;
    const auto range = header_of(request, "Range");
    if (range && !faults.ignore_range) {
      const auto bounds = parse_range(*range);
      if (!bounds || bounds->first > bounds->second || bounds->first >= resource->size) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(resource->size));
        return;
      }
      offset = bounds->first;
      // The last byte is clamped to size-1. With size 100, "bytes=90-200" gives offset 90, length
      // 10 and "bytes 90-99/100".
      length = std::min<std::uint64_t>(bounds->second, resource->size - 1) - offset + 1;
      response.status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" +
                                               std::to_string(offset + length - 1) + "/" +
                                               std::to_string(resource->size));
    }
    // Replaces 200 or 206 but keeps the body and any Content-Range.
    if (faults.status) response.status = *faults.status;
    // The guard keeps a zero length from wrapping. For +1 the extra byte is filler, because read()
    // stops at the resource's end.
    if (faults.length_change < 0 && length > 0) length -= 1;
    if (faults.length_change > 0) length += 1;
    const std::uint64_t body_offset = offset;
    // With length 10, drop_at is 5: after 5 of the 10 announced bytes the provider returns false
    // and the connection breaks. With length 1 nothing is sent.
    const std::uint64_t drop_at = faults.drop_midway ? length / 2 : length;

    // The releaser below calls end_sending when httplib lets the provider go, balancing this
    // count.
    state->start_sending();
    response.set_content_provider(
        length, "application/octet-stream",
        [state, path = request.path, resource, faults, body_offset, drop_at](std::size_t sent, std::size_t wanted,
                                                                            httplib::DataSink& sink) {
          // The pause comes before the drop check, so even the call that breaks the connection
          // waits.
          if (faults.piece_delay.count() > 0) std::this_thread::sleep_for(faults.piece_delay);
          if (sent >= drop_at) return false;
          const std::size_t count =
              static_cast<std::size_t>(std::min<std::uint64_t>({wanted, kPieceBytes, drop_at - sent}));
          std::string piece = resource->read(body_offset + sent, count);
          piece.resize(count, 'x');  // a body longer than the resource goes on with filler
          // Only the first piece is touched. XOR with a nonzero mask always changes the byte.
          if (faults.wrong_byte && sent == 0 && !piece.empty()) piece[0] = static_cast<char>(piece[0] ^ 0x5a);
          // A failed write means the client is gone. Stopping there leaves those bytes uncounted.
          if (!sink.write(piece.data(), piece.size())) return false;
          std::lock_guard lock(state->mutex);
          // The total is kept per path, over both listeners and every request, and counts only
          // bytes the sink accepted.
          state->body_bytes_sent[path] += piece.size();
          return true;
        },
        [state](bool) { state->end_sending(); });
  });
}

}  // namespace clipmora::testing
