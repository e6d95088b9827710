#pragma once

// The body of a scheme answer that is a file, as the stream WebKit reads it
// from: the open file itself, read a few hundred KB at a time on GIO's
// worker threads, never on the main thread, or the file's bytes once they
// were read whole. WebKit is given them in pieces small enough to reach the
// page inside the message that carries them, at the pace the page's web
// process takes them in, together with every other body sent to the same
// view (gtk/body_pacing.h).
//
// The stream is read asynchronously on the main thread's loop, one read at a
// time, as WebKit reads it; it closes the file when it is finalized.

#include <webkit2/webkit2.h>

#include <memory>

#include "desktop/scheme_response.h"

namespace clipmora {

// A stream of `body`'s bytes for a request of `view`; without a view (a
// request of no page) the reads are not paced. The stream keeps `held` (a
// turn among the answers that hold files) until it is finalized.
GInputStream* new_file_body_stream(SchemeBody body, WebKitWebView* view, std::shared_ptr<void> held = nullptr);

}  // namespace clipmora
