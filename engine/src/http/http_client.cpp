#include "http/http_client.h"

// Being written: the libcurl transfer lands next.

namespace clipmora {

std::optional<std::string> HttpResponse::header(std::string_view) const { return std::nullopt; }

HttpResult send_http_request(const HttpRequest&, std::stop_token) {
  return HttpError{HttpErrorKind::invalid_request, "not built yet"};
}

}  // namespace clipmora
