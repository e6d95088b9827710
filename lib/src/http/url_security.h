#pragma once

// Which addresses a program may send to or fetch from without TLS.

#include <string_view>

namespace clipmora {

// True for an https URL, and for a plain http URL whose host is this
// machine's loopback (localhost, 127.0.0.1 or [::1]), where tests run their
// servers; false for anything else, a URL that cannot be read included.
// Scheme and host are compared without case.
bool is_https_or_loopback_url(std::string_view url);

}  // namespace clipmora
