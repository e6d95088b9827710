#pragma once

// The answer to one request of a custom URI scheme of the web view.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/unique_fd.h"

namespace clipmora {

// A body the answer does not hold in memory: the `length` bytes of the
// regular file open as `file`, from its start. The desktop reads them off
// the main thread, a small file whole and a large one piece by piece while
// it sends them, so a file of any size neither holds up the window nor lies
// in memory whole. `length` is the file's size when it was opened, sent as
// the Content-Length; no more than that is sent, also when the file grows
// meanwhile.
struct FileBody {
  UniqueFd file;
  std::uint64_t length = 0;
};

// The bytes of an answer, or the open file they are read from.
using SchemeBody = std::variant<std::string, FileBody>;

struct SchemeResponse {
  int status = 200;
  // In the order they are sent.
  std::vector<std::pair<std::string, std::string>> headers;
  SchemeBody body;
};

// Answers a request, given its whole URI exactly as the web view asked for
// it (not percent-decoded). Called once per request, on the main thread, or
// on worker threads for a scheme that opens files (AppDefinition::Scheme).
using SchemeHandler = std::function<SchemeResponse(std::string_view uri)>;

}  // namespace clipmora
