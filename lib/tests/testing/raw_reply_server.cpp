#include "testing/raw_reply_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace clipmora::testing {
namespace {

// How long one connection may take to send its request or to close.
constexpr int kConnectionWaitMs = 10'000;

// The next bytes of the connection, or "" at its end or after the wait.
std::string receive(int connection) {
  pollfd ready{connection, POLLIN, 0};
  if (::poll(&ready, 1, kConnectionWaitMs) <= 0) return {};
  char buffer[4096];
  const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Reads the whole request (its headers and the body its Content-Length
// announces), so that closing the connection does not reset it before the
// client has read the reply.
void read_request(int connection) {
  std::string request;
  std::size_t headers_end = std::string::npos;
  while ((headers_end = request.find("\r\n\r\n")) == std::string::npos) {
    const std::string more = receive(connection);
    if (more.empty()) return;
    request += more;
  }
  std::size_t body_bytes = 0;
  constexpr std::string_view kLength = "\r\ncontent-length:";
  std::string lower = request.substr(0, headers_end);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (const std::size_t at = lower.find(kLength); at != std::string::npos) {
    body_bytes = std::strtoul(lower.c_str() + at + kLength.size(), nullptr, 10);
  }
  while (request.size() < headers_end + 4 + body_bytes) {
    const std::string more = receive(connection);
    if (more.empty()) return;
    request += more;
  }
}

}  // namespace

RawReplyServer::RawReplyServer(std::string reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;  // the listener was shut down
      answer(connection);
      ::close(connection);
    }
  });
}

RawReplyServer::~RawReplyServer() {
  ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
  thread_.join();
  ::close(listener_);
}

std::string RawReplyServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RawReplyServer::answer(int connection) const {
  read_request(connection);
  std::string_view rest = reply_;
  while (!rest.empty()) {
    const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  // The reply ends here; the client closes once it has read it.
  ::shutdown(connection, SHUT_WR);
  while (!receive(connection).empty()) {
  }
}

}  // namespace clipmora::testing
