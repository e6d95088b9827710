#pragma once

// How the shell's schemes answer: a file with the content type of its name,
// or an error as plain text.

#include <string>
#include <string_view>

#include "desktop/scheme_response.h"

namespace clipmora {

// The content type of a file by its extension (the text after the last "."
// of its name; none when the name has no dot or its only dot comes first),
// matched byte for byte: js and mjs, css, html, json, ico, png, jpg and
// jpeg, webp, svg, woff, woff2; "application/octet-stream" for any other.
std::string_view content_type_for(std::string_view file_name);

// Status 200 with the headers Content-Type `content_type` and Cache-Control
// "no-cache", and `body`: the file's bytes, or the open file itself.
SchemeResponse file_response(SchemeBody body, std::string_view content_type);

// `status` with the one header Content-Type "text/plain; charset=utf-8" and
// `message` as the body.
SchemeResponse runtime_error_response(int status, std::string_view message);

}  // namespace clipmora
