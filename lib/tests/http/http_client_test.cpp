// The HTTP client against a loopback server.

#include "http/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "testing/background_listener.h"
#include "testing/raw_reply_server.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Pair;

// A server on 127.0.0.1 (or another loopback address) that answers from
// handlers the test installs. A handler may hold its answer until the test
// releases it.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string address = "127.0.0.1") : address_(std::move(address)) {
    port_ = server_.bind_to_any_port(address_);
    thread_ = listen_in_background(server_);
  }
  ~LoopbackServer() {
    release();
    server_.stop();
    thread_.join();
  }

  httplib::Server& server() { return server_; }
  std::string url(const std::string& path) const { return "http://" + address_ + ":" + port() + path; }
  std::string port() const { return std::to_string(port_); }

  // Blocks the calling handler until release(), or the shared patience
  // has passed.
  void hold() {
    std::unique_lock lock(mutex_);
    released_.wait_for(lock, kPatience, [this] { return is_released_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    is_released_ = true;
    released_.notify_all();
  }

 private:
  std::string address_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool is_released_ = false;
};

// A port of 127.0.0.1 that nothing listens on: bound once, then closed.
int unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(HttpClient, AGetReturnsStatusReasonHeadersAndBody) {
  LoopbackServer loopback;
  loopback.server().Get("/file", [](const httplib::Request& request, httplib::Response& response) {
    response.status = 206;
    response.set_header("X-Echo", request.get_header_value("X-Test"));
    response.set_content("xin chào", "text/plain");
  });
  auto result = send_http_request({.url = loopback.url("/file"), .headers = {{"X-Test", "một"}}});
  ASSERT_TRUE(result) << result.error().cause;
  EXPECT_EQ(result.response().status, 206);
  EXPECT_EQ(result.response().reason, "Partial Content");
  EXPECT_EQ(result.response().header("x-echo"), "một");
  EXPECT_EQ(result.response().header("Content-Type"), "text/plain");
  EXPECT_EQ(result.response().header("X-Missing"), std::nullopt);
  EXPECT_EQ(result.response().body, "xin chào");
}

TEST(HttpClient, APostSendsItsBodyAndAnErrorStatusIsAResponse) {
  LoopbackServer loopback;
  loopback.server().Post("/reports", [](const httplib::Request& request, httplib::Response& response) {
    response.status = 422;
    response.set_content(request.get_header_value("Content-Type") + "|" + request.body, "text/plain");
  });
  auto result = send_http_request({.method = "POST",
                                   .url = loopback.url("/reports"),
                                   .headers = {{"Content-Type", "application/json"}},
                                   .body = R"({"note":"a\u0000b"})"});
  ASSERT_TRUE(result) << result.error().cause;
  EXPECT_EQ(result.response().status, 422);
  EXPECT_EQ(result.response().body, R"(application/json|{"note":"a\u0000b"})");
}

TEST(HttpClient, RedirectsAreFollowedOnlyWithARule) {
  LoopbackServer loopback;
  loopback.server().Get("/old", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(loopback.url("/new"));
  });
  loopback.server().Get("/new", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("moved", "text/plain");
  });
  auto kept = send_http_request({.url = loopback.url("/old")});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept.response().status, 302);
  auto followed = send_http_request({.url = loopback.url("/old"), .redirect_rule = [](const UrlPlace&) {
                                       return true;
                                     }});
  ASSERT_TRUE(followed) << followed.error().cause;
  EXPECT_EQ(followed.response().status, 200);
  EXPECT_EQ(followed.response().body, "moved");
}

// The rule sees each place, its Location resolved against the URL that
// answered, before anything is sent there; a refused place is never asked,
// and a redirect's own body never reaches the caller.
TEST(HttpClient, EachPlaceARedirectLeadsToPassesTheRuleBeforeItIsAsked) {
  LoopbackServer first;
  LoopbackServer second;
  std::atomic<int> second_asked = 0;
  std::atomic<int> loops = 0;
  const std::string second_port = second.url("").substr(std::string("http://127.0.0.1:").size());
  first.server().Get("/a/start", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "../hop?x=1");
  });
  first.server().Get("/hop", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 307;
    response.set_header("Location", "HTTP://LocalHost:" + second_port + "/end");
    response.set_content(std::string(100'000, 'r'), "text/html");
  });
  first.server().Get("/loop", [&](const httplib::Request&, httplib::Response& response) {
    ++loops;
    response.set_redirect("/loop");
  });
  second.server().Get("/end", [&](const httplib::Request&, httplib::Response& response) {
    ++second_asked;
    response.set_content("đến nơi", "text/plain");
  });

  struct Seen {
    std::string url, scheme, host;
  };
  std::vector<Seen> seen;
  bool refuse_localhost = false;
  std::vector<long> statuses;
  std::string body;
  auto request = [&](const std::string& url) {
    statuses.clear();
    body.clear();
    return send_http_request({.url = url,
                              .redirect_rule =
                                  [&](const UrlPlace& target) {
                                    seen.push_back({target.url, target.scheme, target.host});
                                    return !(refuse_localhost && target.host == "localhost");
                                  },
                              .on_body = [&](long status, std::string_view chunk) {
                                statuses.push_back(status);
                                body.append(chunk);
                                return true;
                              }});
  };

  auto arrived = request(first.url("/a/start"));
  ASSERT_TRUE(arrived) << arrived.error().cause;
  EXPECT_EQ(body, "đến nơi");
  EXPECT_THAT(statuses, ::testing::Each(200));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].url, first.url("/hop?x=1"));
  EXPECT_EQ(seen[0].scheme + " " + seen[0].host, "http 127.0.0.1");
  EXPECT_EQ(seen[1].scheme + " " + seen[1].host, "http localhost");
  EXPECT_EQ(second_asked, 1);

  refuse_localhost = true;
  seen.clear();
  auto refused = request(first.url("/a/start"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::place_refused);
  EXPECT_EQ(refused.error().status, 0);  // a redirect is no reply
  EXPECT_FALSE(refused.error().head_received);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(second_asked, 1) << "the refused place was asked";
  EXPECT_TRUE(statuses.empty());

  // Ten redirects are followed, the eleventh is not.
  auto looping = request(first.url("/loop"));
  ASSERT_FALSE(looping);
  EXPECT_EQ(looping.error().kind, HttpErrorKind::invalid_request);
  EXPECT_EQ(loops, 11);
}

TEST(HttpClient, ABodyOverItsCapIsRefused) {
  LoopbackServer loopback;
  loopback.server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(1001, 'x'), "text/plain");
  });
  auto refused = send_http_request({.url = loopback.url("/big"), .max_body_bytes = 1000});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::body_too_large);
  auto fits = send_http_request({.url = loopback.url("/big"), .max_body_bytes = 1001});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits.response().body.size(), 1001u);
}

TEST(HttpClient, AStreamedBodyReachesTheCallbackWithItsStatusAndCanBeStopped) {
  LoopbackServer loopback;
  const std::string content(300000, 'z');
  loopback.server().Get("/stream", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 206;
    response.set_content(content, "application/octet-stream");
  });
  std::string received;
  std::vector<long> statuses;
  auto streamed = send_http_request({.url = loopback.url("/stream"), .on_body = [&](long status, std::string_view chunk) {
                                       statuses.push_back(status);
                                       received.append(chunk);
                                       return true;
                                     }});
  ASSERT_TRUE(streamed) << streamed.error().cause;
  EXPECT_EQ(received, content);
  EXPECT_TRUE(streamed.response().body.empty());
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), 206);

  auto stopped = send_http_request({.url = loopback.url("/stream"), .on_body = [](long, std::string_view) {
                                      return false;
                                    }});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, HttpErrorKind::aborted);
}

// A connection that closes before a reply is whole is a failure to read it,
// which carries the status when its status line had come, and says whether
// the whole head had; a reply whose body the closing itself ends is whole.
TEST(HttpClient, AReplyCutOffBeforeItsEndIsATransferFailureWithItsStatus) {
  struct Case {
    std::string reply;
    long status;  // of the failure; -1: the reply is a response
    bool head_received;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Le", 200, false},
      {"HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n", 503, false},
      {"HTTP/1.1 200 OK\r\n", 200, false},
      {"HTTP/1.1 200", 0, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"a\"", 200, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", -1, true},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{}", -1, true},
  };
  for (const auto& [reply, status, head_received] : cases) {
    SCOPED_TRACE(reply);
    RawReplyServer server(reply);
    auto result = send_http_request({.method = "POST", .url = server.origin() + "/v1", .body = "{}",
                                     .total_timeout = kPatience});
    if (status < 0) {
      ASSERT_TRUE(result) << result.error().cause;
      EXPECT_EQ(result.response().status, 200);
      EXPECT_EQ(result.response().body, "{}");
      continue;
    }
    ASSERT_FALSE(result) << "answered as a whole reply with status " << result.response().status;
    EXPECT_EQ(result.error().kind, HttpErrorKind::transfer);
    EXPECT_EQ(result.error().status, status);
    EXPECT_EQ(result.error().head_received, head_received);
    EXPECT_FALSE(result.error().cause.empty());
  }
}

// Interim heads (100 to 199) come before a reply and are none: a
// connection that closes after them alone got no reply, no status and no
// head, and the reply that follows them has only its own status and
// headers.
TEST(HttpClient, InterimHeadsAloneAreNoReply) {
  struct Case {
    std::string reply;
    long status;  // of the response; 0: the request fails without a status
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 100 Continue\r\n\r\n", 0},
      {"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n", 0},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.js>\r\n\r\n"
       "HTTP/1.1 103 Early Hints\r\nLink: </b.js>\r\n\r\n",
       0},
      {"HTTP/1.1 103 Early Hints\r\nLink: </a.js>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", 200},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 404},
  };
  for (const auto& [reply, status] : cases) {
    SCOPED_TRACE(reply);
    RawReplyServer server(reply);
    auto result = send_http_request({.method = "POST", .url = server.origin() + "/v1", .body = "{}",
                                     .total_timeout = kPatience});
    if (status != 0) {
      ASSERT_TRUE(result) << result.error().cause;
      EXPECT_EQ(result.response().status, status);
      EXPECT_EQ(result.response().header("Link"), std::nullopt);
      continue;
    }
    ASSERT_FALSE(result) << "answered as a reply with status " << result.response().status;
    EXPECT_EQ(result.error().kind, HttpErrorKind::transfer);
    EXPECT_EQ(result.error().status, 0);
    EXPECT_FALSE(result.error().head_received);
    EXPECT_FALSE(result.error().cause.empty());
  }
}

// A request's own URL passes its rule as the client reads it, and the
// request goes where the rule saw it go: never where the rule was not
// asked about, whatever the text's tricks.
TEST(HttpClient, ARequestsOwnUrlPassesItsRuleWhereTheClientConnects) {
  LoopbackServer first;
  LoopbackServer second("127.0.0.2");
  std::atomic<int> first_asked = 0;
  std::atomic<int> second_asked = 0;
  first.server().Get("/x", [&](const httplib::Request&, httplib::Response& response) {
    ++first_asked;
    response.set_content("first", "text/plain");
  });
  second.server().Get("/x", [&](const httplib::Request&, httplib::Response& response) {
    ++second_asked;
    response.set_content("second", "text/plain");
  });
  const std::string p1 = first.port();
  const std::string p2 = second.port();
  const struct {
    std::string url;
    std::string host;  // as the rule sees it; the body says which server answered
    std::string body;
  } cases[] = {
      {"http://127.0.0.1:" + p1 + "/x", "127.0.0.1", "first"},
      {"http://127.0.0.1\\@127.0.0.2:" + p2 + "/x", "127.0.0.2", "second"},
      {"http://127.0.0.1:" + p1 + "\\@127.0.0.2:" + p2 + "/x", "127.0.0.2", "second"},
      {"http://127.0.0.1%5C@127.0.0.2:" + p2 + "/x", "127.0.0.2", "second"},
      {"http://user:pass@127.0.0.2:" + p2 + "/x", "127.0.0.2", "second"},
      {"http://%31%32%37.0.0.2:" + p2 + "/x", "127.0.0.2", "second"},
      {"HTTP://LocalHost:" + p1 + "/x", "localhost", "first"},
      {"http://127.0.0.1:" + p1 + "/x#@127.0.0.2:" + p2, "127.0.0.1", "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<std::string> seen;
    bool allow = true;
    auto send = [&] {
      return send_http_request({.url = c.url, .total_timeout = kPatience, .url_rule = [&](const UrlPlace& place) {
                                  seen.push_back(place.scheme + " " + place.host);
                                  return allow;
                                }});
    };
    auto arrived = send();
    ASSERT_TRUE(arrived) << arrived.error().cause;
    EXPECT_EQ(arrived.response().body, c.body);
    EXPECT_THAT(seen, ElementsAre("http " + c.host));

    allow = false;
    const int asked_before = first_asked + second_asked;
    auto refused = send();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::place_refused);
    EXPECT_EQ(first_asked + second_asked, asked_before) << "a refused place was asked";
  }
  auto unreadable = send_http_request({.url = "127.0.0.1:" + p1 + "/x", .url_rule = [](const UrlPlace&) {
                                         return true;
                                       }});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind, HttpErrorKind::invalid_request);
  EXPECT_EQ(first_asked, 3);
}

TEST(HttpClient, ABodyThatBreaksOffCarriesItsStatusAFollowedRedirectNone) {
  LoopbackServer loopback;
  loopback.server().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
    response.status = 203;
    response.set_content_provider(1000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset > 0) return false;  // the connection drops after 500 bytes
                                    return sink.write(std::string(500, 'b').data(), 500);
                                  });
  });
  loopback.server().Get("/held", [&](const httplib::Request&, httplib::Response& response) {
    loopback.hold();
    response.set_content("late", "text/plain");
  });
  const std::string closed_tls = "https://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/";
  loopback.server().Get("/away", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(closed_tls);
  });

  auto broken = send_http_request({.url = loopback.url("/broken")});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, HttpErrorKind::transfer);
  EXPECT_EQ(broken.error().status, 203);
  auto held = send_http_request({.url = loopback.url("/held"), .total_timeout = 200ms});
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().status, 0);
  // A followed redirect's head is not the final one.
  auto away = send_http_request({.url = loopback.url("/away"), .redirect_rule = [](const UrlPlace&) {
                                   return true;
                                 }});
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().status, 0) << away.error().cause;
}

TEST(HttpClient, AServerThatDoesNotAnswerInTimeEndsTheRequest) {
  LoopbackServer loopback;
  loopback.server().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
    loopback.hold();
    response.set_content("late", "text/plain");
  });
  auto total = send_http_request({.url = loopback.url("/slow"), .total_timeout = 200ms});
  ASSERT_FALSE(total);
  EXPECT_EQ(total.error().kind, HttpErrorKind::timeout);
  auto idle = send_http_request({.url = loopback.url("/slow"), .idle_timeout = 1ms});
  ASSERT_FALSE(idle);
  EXPECT_EQ(idle.error().kind, HttpErrorKind::timeout);
}

TEST(HttpClient, AStopRequestEndsAWaitingRequestAtOnce) {
  LoopbackServer loopback;
  std::promise<void> arrived;
  loopback.server().Get("/held", [&](const httplib::Request&, httplib::Response& response) {
    arrived.set_value();
    loopback.hold();
    response.set_content("late", "text/plain");
  });
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] { return send_http_request({.url = loopback.url("/held")}, stop.get_token()); });
  ASSERT_EQ(arrived.get_future().wait_for(testing::kPatience), std::future_status::ready);
  stop.request_stop();
  // The server still holds its answer: only the stop request can end the call.
  ASSERT_EQ(pending.wait_for(testing::kPatience), std::future_status::ready);
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::cancelled);
}

TEST(HttpClient, FailuresToReachAServerAreConnectionErrors) {
  const int closed_port = unused_loopback_port();
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
  struct Case {
    std::string url;
    HttpErrorKind kind;
  };
  const std::vector<Case> cases = {
      {closed, HttpErrorKind::connect},
      {"https://127.0.0.1:" + std::to_string(closed_port) + "/", HttpErrorKind::connect},
      {"ftp://127.0.0.1/file", HttpErrorKind::invalid_request},
      {"file:///etc/passwd", HttpErrorKind::invalid_request},
  };
  for (const auto& [url, kind] : cases) {
    auto result = send_http_request({.url = url, .connect_timeout = kPatience});
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().kind, kind) << url << ": " << result.error().cause;
    EXPECT_FALSE(result.error().cause.empty());
  }
}

TEST(HttpClient, PlainHttpIsNotTrustedAsTls) {
  LoopbackServer loopback;
  loopback.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("plain", "text/plain");
  });
  std::string https = loopback.url("/");
  https.replace(0, 4, "https");
  auto result = send_http_request({.url = https, .total_timeout = kPatience});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::connect);
}

}  // namespace
}  // namespace clipmora::testing
