#pragma once

// HTTP and HTTPS requests (libcurl). TLS peer and host verification are
// always on; a proxy comes from the environment (http_proxy, https_proxy,
// no_proxy); a request may give a rule that its own URL must pass, as the
// client reads it, and redirects are followed only when it gives the rule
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

// Where a URL leads, as the HTTP client reads it (libcurl's own URL
// parser): the host it connects to may differ from what a browser would
// read in the same text, as in "https://a\@b/" (the client's host is b).
struct UrlPlace {
  std::string url;     // as the parser writes it back: the text the client asks for
  std::string scheme;  // lower case
  std::string host;    // lower case, percent escapes decoded; an IPv6 address keeps its brackets
};

// The URL as the HTTP client reads it; none when it names no scheme or no
// host, or when the client would refuse it.
std::optional<UrlPlace> read_url_place(std::string_view url);

// Where a redirect from `from` leads: its `location` resolved against it
// as the client resolves it; none when that gives no URL with a host.
std::optional<UrlPlace> resolve_url_place(std::string_view from, std::string_view location);

struct HttpHeader {
  std::string name;
  std::string value;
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
  // When set, it is asked about the request's own URL as the client reads
  // it (read_url_place) before anything is sent, and the request goes to
  // that place's URL; a false answer ends the request with
  // HttpErrorKind::place_refused, a URL without a scheme or a host with
  // HttpErrorKind::invalid_request.
  std::function<bool(const UrlPlace&)> url_rule;
  // Redirects (replies of 300 to 399 with a Location) are followed, at
  // most 10, only when this is set: it is asked about each place one leads
  // to (resolve_url_place) before anything is sent there, and a false
  // answer ends the request with HttpErrorKind::place_refused. The same
  // request (headers, body) goes to each place; a redirect's own body is
  // never read.
  std::function<bool(const UrlPlace&)> redirect_rule;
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
  place_refused,     // a URL or a redirect to a place the request's rule refuses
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
