#pragma once

// The bytes of a scheme answer as the web view receives them.

#include <string>

#include "desktop/scheme_response.h"

namespace clipmora::testing {

// The text the answer holds, or the bytes of its open file from the start
// up to its length, read at explicit positions so that the file's own
// position is left as the web view would find it. A file that cannot be
// read gives "<unreadable: {the system's text}>".
std::string body_bytes(const SchemeResponse& response);

}  // namespace clipmora::testing
