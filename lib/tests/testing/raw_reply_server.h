#pragma once

// A server on 127.0.0.1 that answers every connection with the same bytes,
// whatever the request, and then closes it: for replies that no HTTP server
// library sends, such as one cut off inside its headers.

#include <string>
#include <thread>

namespace clipmora::testing {

class RawReplyServer {
 public:
  explicit RawReplyServer(std::string reply);
  ~RawReplyServer();
  RawReplyServer(const RawReplyServer&) = delete;
  RawReplyServer& operator=(const RawReplyServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string origin() const;

 private:
  void answer(int connection) const;

  const std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace clipmora::testing
