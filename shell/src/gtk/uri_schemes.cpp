#include "gtk/uri_schemes.h"

#include <strings.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "gtk/file_answer_turns.h"
#include "gtk/file_body_stream.h"
#include "gtk/view_documents.h"

namespace clipmora {

namespace {

// A scheme's handler, and the turns its answers take when it opens files.
struct Registration {
  SchemeHandler handler;
  std::shared_ptr<FileAnswerTurns> turns;
};

// A stream of the body and its length: a file is read at the pace the page
// takes it in, bytes from memory as they are.
std::pair<GInputStream*, gint64> body_stream(SchemeBody body, WebKitWebView* view) {
  const auto* bytes = std::get_if<std::string>(&body);
  if (bytes == nullptr) {
    const auto length = static_cast<gint64>(std::get<FileBody>(body).length);
    return {new_file_body_stream(std::move(body), view), length};
  }
  GBytes* copy = g_bytes_new(bytes->data(), bytes->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(copy);
  g_bytes_unref(copy);
  return {stream, static_cast<gint64>(bytes->size())};
}

// Gives the response the answer's status and headers, and the body's length
// when the response was made without it.
void describe(WebKitURISchemeResponse* response, const SchemeResponse& answer, bool with_length = false) {
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        soup_status_get_phrase(static_cast<guint>(answer.status)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (with_length) {
    const auto* bytes = std::get_if<std::string>(&answer.body);
    soup_message_headers_set_content_length(
        headers, bytes != nullptr ? static_cast<goffset>(bytes->size())
                                  : static_cast<goffset>(std::get<FileBody>(answer.body).length));
  }
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // WebKit takes the document's type from here, not from the header list.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
}

void finish_request(WebKitURISchemeRequest* request, SchemeResponse answer) {
  auto [stream, length] = body_stream(std::move(answer.body), webkit_uri_scheme_request_get_web_view(request));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  describe(response, answer);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// A response of a scheme that opens files, kept weakly by what describes it
// once its answer has come.
struct LaterResponse {
  LaterResponse() { g_weak_ref_init(&response, nullptr); }
  ~LaterResponse() { g_weak_ref_clear(&response); }
  LaterResponse(const LaterResponse&) = delete;
  LaterResponse& operator=(const LaterResponse&) = delete;

  GWeakRef response;
};

// A request of a scheme that opens files is answered at once, before its
// turn: WebKit then holds its body's stream and cancels the stream's first
// read when the load is given up (the page or frame that asked went, the
// load was stopped or aborted, the page's process ended), which the shell
// hears of in no other way. That first read waits for the request's turn;
// a read cancelled meanwhile lets go of the request, whose file is then
// never opened. The status and headers go to WebKit with the first bytes,
// so they are set once the answer has come.
void answer_before_turn(WebKitURISchemeRequest* request, const std::shared_ptr<FileAnswerTurns>& turns) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // Without a view, always wanted while the read is.
  std::function<bool()> document_wanted = [] { return true; };
  if (view != nullptr) {
    // Wanted while its document is the view's; once another is shown, what
    // still waits of the one before goes at once.
    auto documents = ViewDocuments::of(view);
    documents->on_change(turns, [weak = std::weak_ptr<FileAnswerTurns>(turns)] {
      if (auto alive = weak.lock()) alive->let_go_of_unwanted();
    });
    document_wanted = documents->still_showing_this_one();
  }
  auto later = std::make_shared<LaterResponse>();
  AskForBody ask = [turns, uri = std::string(webkit_uri_scheme_request_get_uri(request)), document_wanted,
                    later](std::function<bool()> still_wanted, GiveBody give) -> std::function<void()> {
    auto answer = [give = std::move(give), later](Result<SchemeResponse> outcome, std::shared_ptr<void> turn) {
      if (!outcome) {
        give(outcome.failure(), nullptr);
        return;
      }
      if (gpointer response = g_weak_ref_get(&later->response)) {
        describe(WEBKIT_URI_SCHEME_RESPONSE(response), *outcome, true);
        g_object_unref(response);
      }
      give(std::move(outcome->body), std::move(turn));
    };
    turns->take(uri, std::move(answer), [still_wanted = std::move(still_wanted), document_wanted] {
      return still_wanted() && document_wanted();
    });
    return [weak = std::weak_ptr<FileAnswerTurns>(turns)] {
      if (auto alive = weak.lock()) alive->let_go_of_unwanted();
    };
  };
  GInputStream* stream = new_body_stream_asked_on_first_read(view, std::move(ask));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, -1);
  g_weak_ref_set(&later->response, response);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& registration = *static_cast<const Registration*>(data);
  if (registration.turns) {
    answer_before_turn(request, registration.turns);
  } else {
    finish_request(request, registration.handler(webkit_uri_scheme_request_get_uri(request)));
  }
}

void delete_registration(gpointer data) { delete static_cast<Registration*>(data); }

// Turns whose serve() runs on the main loop whenever a worker asks for it.
std::shared_ptr<FileAnswerTurns> turns_on_main_loop(SchemeHandler handler) {
  // Set before any work starts, read by the workers' wakes.
  auto served = std::make_shared<std::weak_ptr<FileAnswerTurns>>();
  auto turns = std::make_shared<FileAnswerTurns>(std::move(handler), [served] {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer target) -> gboolean {
          if (auto alive = static_cast<std::weak_ptr<FileAnswerTurns>*>(target)->lock()) alive->serve();
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<FileAnswerTurns>(*served),
        [](gpointer target) { delete static_cast<std::weak_ptr<FileAnswerTurns>*>(target); });
  });
  *served = turns;
  return turns;
}

}  // namespace

void register_uri_scheme(WebKitWebContext* context, std::string_view name, SchemeHandler handler, bool opens_files) {
  const std::string scheme(name);
  auto* registration = new Registration;
  if (opens_files) {
    registration->turns = turns_on_main_loop(std::move(handler));
  } else {
    registration->handler = std::move(handler);
  }
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, registration,
                                         delete_registration);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

SchemeResponse loading_page_response(const AppConfiguration& configuration) {
  SchemeResponse response;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                      {"Content-Security-Policy", configuration.content_security_policy}};
  response.body = configuration.loading_page_html;
  return response;
}

}  // namespace clipmora
