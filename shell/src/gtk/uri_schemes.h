#pragma once

// Custom URI schemes of the web context: each request is answered with the
// SchemeResponse of the scheme's handler, called on the main thread, or for
// a scheme that opens files in the turns of gtk/file_answer_turns.h, taken
// when WebKit first reads the answer's body, as long as that read is not
// cancelled and the document that made the request is still its view's
// (gtk/view_documents.h). A body that is a file is read off the main thread
// at the pace the page takes it in (gtk/file_body_stream.h).

#include <webkit2/webkit2.h>

#include <string_view>

#include "desktop/app_configuration.h"
#include "desktop/scheme_response.h"

namespace clipmora {

// Registers `name` with `handler`, which is given the request's whole URI as
// WebKit asked for it (not percent-decoded); `opens_files` as for
// AppDefinition::Scheme. The scheme's pages count as secure contexts and may
// use fetch and module scripts within their origin.
void register_uri_scheme(WebKitWebContext* context, std::string_view name, SchemeHandler handler,
                         bool opens_files = false);

// The embedded loading page at any path of its scheme, sent with the
// configured content security policy in its header.
SchemeResponse loading_page_response(const AppConfiguration& configuration);

}  // namespace clipmora
