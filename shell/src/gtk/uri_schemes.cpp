#include "gtk/uri_schemes.h"

#include <strings.h>

#include <string>
#include <utility>
#include <variant>

#include "gtk/file_body_stream.h"

namespace clipmora {

namespace {

// A stream of the body and its length: the bytes in memory, or the open
// file read off the main thread at the pace the page takes it in.
std::pair<GInputStream*, gint64> body_stream(SchemeBody body, WebKitWebView* view) {
  if (auto* file = std::get_if<FileBody>(&body)) {
    const auto length = static_cast<gint64>(file->length);
    return {new_file_body_stream(std::move(*file), view), length};
  }
  const std::string& bytes = std::get<std::string>(body);
  GBytes* copy = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(copy);
  g_bytes_unref(copy);
  return {stream, static_cast<gint64>(bytes.size())};
}

void finish_request(WebKitURISchemeRequest* request, SchemeResponse answer) {
  auto [stream, length] = body_stream(std::move(answer.body), webkit_uri_scheme_request_get_web_view(request));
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

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<const SchemeHandler*>(data);
  finish_request(request, handler(webkit_uri_scheme_request_get_uri(request)));
}

void delete_handler(gpointer data) { delete static_cast<SchemeHandler*>(data); }

}  // namespace

void register_uri_scheme(WebKitWebContext* context, std::string_view name, SchemeHandler handler) {
  const std::string scheme(name);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request,
                                         new SchemeHandler(std::move(handler)), delete_handler);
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
