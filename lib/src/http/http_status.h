#pragma once

// HTTP status codes and their standard reason phrases (the IANA registry of
// RFC 9110 and its companions), for messages that name a status in words
// whatever phrase, if any, the server sent.

#include <optional>
#include <string_view>

namespace clipmora {

// "Not Found" for 404; none for a code without a registered phrase.
std::optional<std::string_view> standard_reason_phrase(long status);

}  // namespace clipmora
