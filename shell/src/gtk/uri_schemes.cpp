#include "gtk/uri_schemes.h"

#include <strings.h>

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

// A stream of the body and its length. A file, or a body that holds a turn,
// is read at the pace the page takes it in; other bytes from memory as they
// are.
std::pair<GInputStream*, gint64> body_stream(SchemeBody body, WebKitWebView* view, std::shared_ptr<void> turn) {
  const auto* bytes = std::get_if<std::string>(&body);
  if (bytes == nullptr || turn) {
    const auto length = static_cast<gint64>(bytes != nullptr ? bytes->size() : std::get<FileBody>(body).length);
    return {new_file_body_stream(std::move(body), view, std::move(turn)), length};
  }
  GBytes* copy = g_bytes_new(bytes->data(), bytes->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(copy);
  g_bytes_unref(copy);
  return {stream, static_cast<gint64>(bytes->size())};
}

void finish_request(WebKitURISchemeRequest* request, SchemeResponse answer, std::shared_ptr<void> turn = nullptr) {
  auto [stream, length] =
      body_stream(std::move(answer.body), webkit_uri_scheme_request_get_web_view(request), std::move(turn));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        soup_status_get_phrase(static_cast<guint>(answer.status)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // WebKit takes the document's type from here, not from the header list.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_in_turn(WebKitURISchemeRequest* request, Result<SchemeResponse> answer, std::shared_ptr<void> turn) {
  if (answer) {
    finish_request(request, std::move(answer).value(), std::move(turn));
    return;
  }
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, answer.error().c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& registration = *static_cast<const Registration*>(data);
  if (!registration.turns) {
    finish_request(request, registration.handler(webkit_uri_scheme_request_get_uri(request)));
    return;
  }
  std::shared_ptr<WebKitURISchemeRequest> waiting(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                                  [](WebKitURISchemeRequest* done) { g_object_unref(done); });
  auto answer = [waiting](Result<SchemeResponse> outcome, std::shared_ptr<void> turn) {
    finish_in_turn(waiting.get(), std::move(outcome), std::move(turn));
  };
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view == nullptr) {
    registration.turns->take(webkit_uri_scheme_request_get_uri(request), std::move(answer));
    return;
  }
  // Wanted while its document is the view's; once another is shown, what
  // still waits of the one before goes at once.
  auto documents = ViewDocuments::of(view);
  documents->on_change(registration.turns, [turns = std::weak_ptr<FileAnswerTurns>(registration.turns)] {
    if (auto alive = turns.lock()) alive->let_go_of_unwanted();
  });
  registration.turns->take(webkit_uri_scheme_request_get_uri(request), std::move(answer),
                           documents->still_showing_this_one());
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
