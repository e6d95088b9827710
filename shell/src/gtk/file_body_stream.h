#pragma once

// The body of a scheme answer that is a file, as the stream WebKit reads it
// from: the open file itself, read a few hundred KB at a time on GIO's
// worker threads, never on the main thread, or the file's bytes once they
// were read whole. WebKit is given them in pieces small enough to reach the
// page inside the message that carries them, at the pace the page's web
// process takes them in, together with every other body sent to the same
// view, and a body held whole only after those held whole before it
// (gtk/body_pacing.h).
//
// The stream is read asynchronously on the main thread's loop, one read at a
// time, as WebKit reads it; it closes the file when it is finalized. A
// cancelled read ends as cancelled also while it waits.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "core/result.h"
#include "desktop/scheme_response.h"

namespace clipmora {

// Gives a stream the body it asked for, on the main thread: the body and
// what it holds until the body has been sent (a turn), or the text of why
// there is none, which fails the read.
using GiveBody = std::function<void(Result<SchemeBody> body, std::shared_ptr<void> held)>;
// Asks for a stream's body on WebKit's first read of it, handing over a
// test that holds while that read is still wanted (it turns false once the
// load is cancelled) and where to give the body. Answers what to call when
// the read has been cancelled before the body came.
using AskForBody = std::function<std::function<void()>(std::function<bool()> still_wanted, GiveBody give)>;

// A stream of `body`'s bytes for a request of `view`; without a view (a
// request of no page) the reads are not paced. The stream keeps `held` (a
// turn among the answers that hold files) until it is finalized.
GInputStream* new_file_body_stream(SchemeBody body, WebKitWebView* view, std::shared_ptr<void> held = nullptr);

// A stream whose body is asked for only when WebKit first reads it, so that
// WebKit holds it, and can cancel that read, from the moment the request is
// answered; then as new_file_body_stream.
GInputStream* new_body_stream_asked_on_first_read(WebKitWebView* view, AskForBody ask);

}  // namespace clipmora
