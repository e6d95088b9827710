#include "http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace clipmora {
namespace {

// How long one wait for the network lasts before the transfer is driven
// again; a stop request wakes the wait at once.
constexpr int kPollMilliseconds = 1000;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

void initialize_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// libcurl ends a transfer well when the connection closes inside a reply's
// headers; such a reply is cut off, not an empty one.
constexpr const char* kHeadersCutOff = "kết nối đóng lại khi phần đầu của phản hồi chưa hết";

constexpr int kMaxRedirects = 10;

struct Transfer {
  const HttpRequest& request;
  HttpResponse response;
  bool headers_ended = false;  // the empty line after the headers of the latest status line came
  bool in_interim_head = false;  // inside a head of 100 to 199, which a reply still follows
  bool body_too_large = false;
  bool aborted = false;
  bool redirect_body_skipped = false;  // the transfer ended at the first byte of a followed redirect's body

  // Each place a redirect leads to starts afresh.
  void start_over() {
    response = {};
    headers_ended = in_interim_head = body_too_large = aborted = redirect_body_skipped = false;
  }
};

bool is_interim_status(long status) { return status >= 100 && status <= 199; }

// The latest reply is a redirect that the request follows: no reply to the
// request, its body never read.
bool is_followed_redirect(const Transfer& transfer) {
  const long status = transfer.response.status;
  return transfer.request.redirect_rule && transfer.headers_ended && status >= 300 && status <= 399 &&
         transfer.response.header("Location");
}

// Every response's header lines pass here, those of redirects and of
// interim heads ("100 Continue", "103 Early Hints") too: a status line
// starts the headers afresh. An interim head is no reply: its status and
// headers are passed over, and its end leaves the reply still to come.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line = trim_spaces(std::string_view(data, length));
  if (line.empty()) {
    if (transfer.in_interim_head) {
      transfer.in_interim_head = false;
    } else {
      transfer.headers_ended = true;
    }
  } else if (line.starts_with("HTTP/")) {
    transfer.headers_ended = false;
    transfer.in_interim_head = false;
    transfer.response.status = 0;
    transfer.response.headers.clear();
    transfer.response.reason.clear();
    const std::size_t code_start = line.find(' ');
    if (code_start != std::string_view::npos) {
      std::string_view rest = line.substr(code_start + 1);
      const std::size_t code_end = rest.find(' ');
      const std::string_view code = rest.substr(0, code_end);
      long status = 0;
      for (char digit : code) status = std::isdigit(static_cast<unsigned char>(digit)) ? status * 10 + (digit - '0') : 0;
      transfer.in_interim_head = is_interim_status(status);
      if (!transfer.in_interim_head) {
        transfer.response.status = status;
        if (code_end != std::string_view::npos) transfer.response.reason = std::string(trim_spaces(rest.substr(code_end)));
      }
    }
  } else if (transfer.in_interim_head) {
    // An interim head's headers (such as Early Hints' Link) are not the reply's.
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    transfer.response.headers.push_back(
        {std::string(trim_spaces(line.substr(0, colon))), std::string(trim_spaces(line.substr(colon + 1)))});
  }
  return length;
}

std::size_t on_body_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view chunk(data, length);
  if (is_followed_redirect(transfer)) {
    transfer.redirect_body_skipped = true;
    return 0;
  }
  if (transfer.request.on_body) {
    if (!transfer.request.on_body(transfer.response.status, chunk)) {
      transfer.aborted = true;
      return 0;
    }
    return length;
  }
  if (transfer.response.body.size() + length > transfer.request.max_body_bytes) {
    transfer.body_too_large = true;
    return 0;
  }
  transfer.response.body.append(chunk);
  return length;
}

HttpErrorKind error_kind_of(CURLcode code, const Transfer& transfer) {
  switch (code) {
    case CURLE_WRITE_ERROR:
      if (transfer.body_too_large) return HttpErrorKind::body_too_large;
      if (transfer.aborted) return HttpErrorKind::aborted;
      return HttpErrorKind::transfer;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::timeout;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return HttpErrorKind::invalid_request;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return HttpErrorKind::connect;
    default:
      return HttpErrorKind::transfer;
  }
}

std::string cause_text(CURLcode code, const char* error_buffer) {
  return error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

// The failure of a transfer that libcurl ended with `code`.
HttpError failure_of(CURLcode code, const char* error_buffer, const Transfer& transfer) {
  HttpError error{error_kind_of(code, transfer), cause_text(code, error_buffer)};
  if (error.kind == HttpErrorKind::body_too_large) {
    error.cause = "phần thân của phản hồi dài hơn " + std::to_string(transfer.request.max_body_bytes) + " byte";
  }
  if (!is_followed_redirect(transfer)) {
    error.status = transfer.response.status;
    error.head_received = transfer.headers_ended;
  }
  return error;
}

long whole_seconds_rounded_up(std::chrono::milliseconds limit) {
  return static_cast<long>((limit.count() + 999) / 1000);
}

// libcurl reads a request's own URL with these flags and
// CURLU_GUESS_SCHEME, which only matters to a URL without a scheme: such a
// URL is refused here, any other gets the host the client connects to.
constexpr unsigned int kRequestUrlFlags = CURLU_NON_SUPPORT_SCHEME;

// The part of a URL libcurl has read; "" when it has none.
std::string url_part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string part(text);
  curl_free(text);
  return part;
}

std::optional<UrlPlace> place_of(CURLU* url) {
  UrlPlace place{url_part(url, CURLUPART_URL), url_part(url, CURLUPART_SCHEME), url_part(url, CURLUPART_HOST)};
  if (place.url.empty() || place.host.empty()) return std::nullopt;
  // libcurl keeps the case the URL was written in; names compare without it.
  for (std::string* name : {&place.scheme, &place.host}) {
    for (char& c : *name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return place;
}

// Runs the easy handle's transfer to its end: libcurl's result, or the
// failure that ended it otherwise (a stop request, the driver's own fault).
std::variant<CURLcode, HttpError> run_transfer(CURLM* multi, CURL* handle, const std::stop_token& stop) {
  if (curl_multi_add_handle(multi, handle) != CURLM_OK) {
    return HttpError{HttpErrorKind::invalid_request, "libcurl could not start a transfer"};
  }
  CURLcode outcome = CURLE_OK;
  {
    // A stop request wakes the wait below at once.
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    int running = 1;
    while (running > 0) {
      if (stop.stop_requested()) {
        curl_multi_remove_handle(multi, handle);
        return HttpError{HttpErrorKind::cancelled, "the request was cancelled"};
      }
      if (const CURLMcode driven = curl_multi_perform(multi, &running); driven != CURLM_OK) {
        curl_multi_remove_handle(multi, handle);
        return HttpError{HttpErrorKind::transfer, curl_multi_strerror(driven)};
      }
      if (running > 0) curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) outcome = message->data.result;
    }
  }
  curl_multi_remove_handle(multi, handle);
  return outcome;
}

}  // namespace

std::optional<UrlPlace> read_url_place(std::string_view url) {
  initialize_curl_once();
  UrlHandle handle(curl_url());
  const std::string text(url);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), kRequestUrlFlags) != CURLUE_OK) {
    return std::nullopt;
  }
  return place_of(handle.get());
}

std::optional<UrlPlace> resolve_url_place(std::string_view from, std::string_view location) {
  initialize_curl_once();
  UrlHandle handle(curl_url());
  const std::string base(from);
  const std::string target(location);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_URL, target.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return std::nullopt;
  }
  return place_of(handle.get());
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& header : headers) {
    if (equal_ignoring_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

HttpResult send_http_request(const HttpRequest& request, std::stop_token stop) {
  initialize_curl_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return HttpError{HttpErrorKind::invalid_request, "libcurl could not start a transfer"};

  Transfer transfer{request, {}};
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
  for (const HttpHeader& header : request.headers) {
    const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (extended == nullptr) return HttpError{HttpErrorKind::invalid_request, "out of memory for the headers"};
    header_list.release();
    header_list.reset(extended);
  }

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file->c_str());
  if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  } else if (request.method != "GET") {
    return HttpError{HttpErrorKind::invalid_request, "unsupported method " + request.method};
  }
  if (header_list) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  if (request.connect_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  }
  if (request.idle_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, whole_seconds_rounded_up(request.idle_timeout));
  }
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body_bytes);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  // Redirects are followed here rather than by libcurl, so that the rule
  // sees each place before anything is sent there; the transfers share the
  // multi handle's connections.
  const auto deadline = std::chrono::steady_clock::now() + request.total_timeout;
  std::string url = request.url;
  if (request.url_rule) {
    const auto place = read_url_place(request.url);
    if (!place) return HttpError{HttpErrorKind::invalid_request, "địa chỉ không đọc được: " + request.url};
    if (!request.url_rule(*place)) {
      return HttpError{HttpErrorKind::place_refused, "địa chỉ không được phép: " + place->url};
    }
    url = place->url;
  }
  for (int redirects = 0;; ++redirects) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    if (request.total_timeout.count() > 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return HttpError{HttpErrorKind::timeout, "hết thời gian của yêu cầu trước khi theo chuyển hướng"};
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }
    transfer.start_over();
    error_buffer[0] = '\0';
    auto ended = run_transfer(multi.get(), handle, stop);
    if (auto* failure = std::get_if<HttpError>(&ended)) return std::move(*failure);
    CURLcode outcome = std::get<CURLcode>(ended);
    if (outcome == CURLE_WRITE_ERROR && transfer.redirect_body_skipped) outcome = CURLE_OK;
    if (outcome != CURLE_OK) return failure_of(outcome, error_buffer, transfer);
    if (!transfer.headers_ended) {
      return HttpError{HttpErrorKind::transfer, kHeadersCutOff, transfer.response.status, false};
    }
    if (!is_followed_redirect(transfer)) return std::move(transfer.response);

    const auto target = resolve_url_place(url, *transfer.response.header("Location"));
    if (!target) return HttpError{HttpErrorKind::invalid_request, "địa chỉ chuyển hướng không đọc được"};
    if (redirects == kMaxRedirects) {
      return HttpError{HttpErrorKind::invalid_request, "quá " + std::to_string(kMaxRedirects) + " lần chuyển hướng"};
    }
    if (!request.redirect_rule(*target)) {
      return HttpError{HttpErrorKind::place_refused, "chuyển hướng tới nơi không được phép: " + target->url};
    }
    url = target->url;
  }
}

}  // namespace clipmora
