#pragma once

// The answer to one request of a custom URI scheme of the web view.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clipmora {

struct SchemeResponse {
  int status = 200;
  // In the order they are sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers a request, given its whole URI exactly as the web view asked for
// it (not percent-decoded). Called on the main thread, once per request.
using SchemeHandler = std::function<SchemeResponse(std::string_view uri)>;

}  // namespace clipmora
