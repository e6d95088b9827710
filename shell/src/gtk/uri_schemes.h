#pragma once

// Custom URI schemes of the web context: each request is answered, on the
// main thread, with the SchemeResponse of the scheme's handler; a body that
// is an open file is read off the main thread at the pace the page takes it
// in (gtk/file_body_stream.h).

#include <webkit2/webkit2.h>

#include <string_view>

#include "desktop/app_configuration.h"
#include "desktop/scheme_response.h"

namespace clipmora {

// Registers `name` with `handler`, which is given the request's whole URI as
// WebKit asked for it (not percent-decoded). The scheme's pages count as
// secure contexts and may use fetch and module scripts within their origin.
void register_uri_scheme(WebKitWebContext* context, std::string_view name, SchemeHandler handler);

// The embedded loading page at any path of its scheme, sent with the
// configured content security policy in its header.
SchemeResponse loading_page_response(const AppConfiguration& configuration);

}  // namespace clipmora
