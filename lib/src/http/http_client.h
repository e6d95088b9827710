#pragma once

// HTTP and HTTPS requests (libcurl). TLS peer and host verification are
// always on; a proxy comes from the environment (http_proxy, https_proxy,
// no_proxy); redirects are followed only when a request gives the rule
// that every place they lead to must pass. A request runs on the caller's
// thread and ends at once when its stop token is triggered.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace clipmora {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Where a redirect leads: its Location resolved against the URL that
// answered, as the client would ask for it.
struct RedirectTarget {
  std::string url;
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;  // sent with a POST
  // Zero means no limit of that kind.
  std::chrono::milliseconds connect_timeout{0};
  std::chrono::milliseconds total_timeout{0};  // the whole request, redirects and body included
  std::chrono::milliseconds idle_timeout{0};   // the longest stretch without a byte received
  // Redirects (replies of 300 to 399 with a Location) are followed, at
  // most 10, only when this is set: it is asked about each place one leads
  // to before anything is sent there, and a false answer ends the request
  // with HttpErrorKind::redirect_refused. The same request (headers, body)
  // goes to each place; a redirect's own body is never read.
  std::function<bool(const RedirectTarget&)> redirect_rule;
  // Certificates to trust in place of the system's (a test's own authority).
  std::optional<std::filesystem::path> ca_file;
  // The body is collected up to this many bytes; one byte more fails the
  // request with HttpErrorKind::body_too_large as soon as it arrives, the
  // rest never read. Unused with `on_body`.
  std::size_t max_body_bytes = 16u << 20;
  // When set, the body goes to this callback chunk by chunk instead of being
  // collected, with the response's status; returning false ends the request
  // with HttpErrorKind::aborted.
  std::function<bool(long status, std::string_view chunk)> on_body;
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the status line's reason phrase, "" when the server sent none (HTTP/2)
  std::vector<HttpHeader> headers;  // the final response's, names as sent
  std::string body;                 // empty with `on_body`

  // The first header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
};

enum class HttpErrorKind {
  invalid_request,   // a URL or option libcurl refuses; too many redirects
  redirect_refused,  // a redirect to a place the request's rule refuses
  connect,           // name lookup, connection or TLS handshake
  timeout,           // any of the request's time limits
  transfer,          // the connection broke while sending or receiving
  body_too_large,
  aborted,           // `on_body` said stop
  cancelled,         // the stop token
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::transfer;
  std::string cause;  // libcurl's text of what went wrong, or the client's own
  // The latest reply's status when its status line had arrived before the
  // failure (a redirect being followed is no reply, nor is an interim head
  // of 100 to 199 such as "100 Continue" or "103 Early Hints"); 0 otherwise.
  long status = 0;
  // Whether that reply's whole head, its headers up to the empty line after
  // them, had arrived: a reply cut off inside its headers carries its status
  // but no head.
  bool head_received = false;
};

class HttpResult {
 public:
  HttpResult(HttpResponse response) : state_(std::move(response)) {}
  HttpResult(HttpError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  HttpResponse& response() { return std::get<0>(state_); }
  const HttpResponse& response() const { return std::get<0>(state_); }
  const HttpError& error() const { return std::get<1>(state_); }

 private:
  std::variant<HttpResponse, HttpError> state_;
};

// Sends the request and waits for the whole response. Any final status is
// a response; only a failure to get one is an error, a reply whose
// connection closed before the end of its headers included, and one that
// closed after interim heads alone.
HttpResult send_http_request(const HttpRequest& request, std::stop_token stop = {});

}  // namespace clipmora
