#pragma once

// The body of a scheme answer that is an open file, as the stream WebKit
// reads it from.
//
// The bytes are read on GIO's worker threads, never on the main thread.
// WebKit passes every piece it reads on to the page's web process at once,
// without waiting for that process to take it in, and that process takes
// pieces in far more slowly than a file is read: unpaced, a file of a
// gigabyte would queue up in the shell's memory and hold every later message
// to the page, the answers to its calls among them, behind itself. So the
// stream keeps at most a few MB in flight: after each MB it sends the web
// process a marker (an empty script in a script world of its own, which that
// process answers only after every piece sent before it), and it reads on
// only while less than the limit waits behind the last marker answered.
//
// The stream is read asynchronously on the main thread's loop, one read at a
// time, as WebKit reads it; it closes the file when it is finalized.

#include <webkit2/webkit2.h>

#include "desktop/scheme_response.h"

namespace clipmora {

// A stream of `body`'s bytes for a request of `view`; without a view (a
// request of no page) the reads are not paced.
GInputStream* new_file_body_stream(FileBody body, WebKitWebView* view);

}  // namespace clipmora
