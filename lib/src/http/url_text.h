#pragma once

// URL texts: which addresses a program may use without TLS, and a URL
// joined from parts made fit for the HTTP client.

#include <string>
#include <string_view>

#include "http/http_client.h"

namespace clipmora {

// True for a place reached over https, and for one over plain http whose
// host is this machine's loopback (is_loopback_host).
bool is_https_or_loopback(const UrlPlace& place);

// True for an https URL, and for a plain http URL whose host, as the HTTP
// client reads it, is this machine's loopback (localhost, 127.0.0.1 or
// [::1]), where tests run their servers; false for anything else, a URL
// that cannot be read included, and a URL with a "\" before its path,
// which the client reads as part of a user name and a browser as the end
// of the host.
bool is_https_or_loopback_url(std::string_view url);

// True for a host that names this machine's loopback: localhost, 127.0.0.1
// or [::1], compared without case.
bool is_loopback_host(std::string_view host);

// The URL with the bytes that a WHATWG URL parser percent-encodes wherever
// they stand in a path written as %XX (upper-case hexadecimal): C0 controls,
// space, '"', '<', '>', '`', '{', '}', DEL and every byte above 0x7E. Nothing
// else changes: "%", "?", "#" and "\" keep their meaning. A path such as
// "win/Setup 1.0.exe" then reaches the server as the parser would send it.
std::string percent_encoded_url(std::string_view url);

}  // namespace clipmora
