#pragma once

// What travels between the page and the shell. The page script (injected at
// document start into the top frame of the shell's pages) defines
//   window.clipmora.invoke(command, args) -> Promise
//   new window.clipmora.Channel(onmessage)   (its JSON form: "__CHANNEL__:<n>")
// and posts each call as the JSON text {id, page, cmd, args}, in this order
// and with every lone surrogate written as U+FFFD, to the message handler
// named kPageMessageHandler; arguments that JSON cannot hold reject the call
// at once. `page` is a random token of the document, so that answers and
// channel messages meant for a document that has since been replaced (a
// reload, the step from the loading page to the interface) never reach its
// successor, whose numbers start again at 1. Before anything else, the script
// posts {document} with that token, and again when the document comes back
// from the page cache (going back or forward): the shell then takes that
// document as the one shown, in place of the one before.
// The shell answers by running delivery scripts in the page, one per answer
// or channel message; the page runs only those that carry its own token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/result.h"

namespace clipmora {

inline constexpr std::string_view kPageMessageHandler = "clipmora";

// The script that defines window.clipmora.
std::string_view page_script();

// The token of a document that has just started, from its message
// {"document": token}; nothing for any other message, and for an empty token.
std::optional<std::string> read_document_start(std::string_view text);

struct PageRequest {
  std::uint64_t id = 0;
  std::string page;
  std::string cmd;
  std::optional<JsonValue> args;  // none when the page passed none
};

// Reads one message of the page script; fails with the JSON reader's text.
Result<PageRequest> read_page_request(std::string_view text);

// The id and document of a call, read from the front of its message alone:
// the page script writes them first, so that a message whose rest cannot be
// read (nested too deep, say) can still be answered. Nothing when they do
// not both stand, readable, before anything unreadable.
struct PageRequestHead {
  std::uint64_t id = 0;
  std::string page;
};
std::optional<PageRequestHead> read_page_request_head(std::string_view text);

// The script that settles the page's promise of request `id`: resolved with
// the value of the JSON text, or rejected with the error text. The JSON text
// reaches the page as a string that the page parses, so no text can change
// what the script does.
std::string answer_script(std::string_view page, std::uint64_t id, const Result<std::string>& outcome);

// The script that hands the value of the JSON text to the callback of
// channel `channel`, the same way.
std::string channel_script(std::string_view page, std::uint32_t channel, std::string_view json_text);

}  // namespace clipmora
