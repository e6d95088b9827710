/*
 * Builds the JavaScript that the desktop injects and evaluates, and reads the messages the page
 * sends. The injected script gives each document a random token, announces it, and exposes invoke
 * and Channel. Each call's JSON carries id, page, cmd and args. An incoming text is read first as
 * a strict document start, then as a lenient request. When the request cannot be read,
 * read_page_request_head looks only for id and page, so that a refusal can still be addressed to
 * the right call. Answers and channel messages are wrapped in a call to the page's delivery
 * function, which ignores any message whose token is not its own.
 */
#include "gtk/page_messages.h"

#include "json/json_record.h"
#include "json/json_wire_writer.h"

namespace clipmora {

namespace {

// Kept in one closure so the page sees only window.clipmora and the
// delivery function; the message handler is taken at document start, before
// any script of the page runs.
constexpr std::string_view kPageScript = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.clipmora;
  if (!handler || window.clipmora) return;
  const post = handler.postMessage.bind(handler);
  const random = new Uint32Array(4);
  crypto.getRandomValues(random);
  const page = Array.from(random, (n) => n.toString(16)).join("-");
  // The shell hears only the document shown: this one, from its start on,
  // and again when going back or forward brings it back from the page cache.
  const announce = () => post(JSON.stringify({ document: page }));
  announce();
  window.addEventListener("pageshow", (event) => event.persisted && announce(), true);
  const pending = new Map();
  // Channels by number, held weakly: a channel that neither the page nor a
  // running call holds is collected, and messages for it are dropped. A call
  // holds the channels of its arguments until it is answered, so that every
  // message of the call reaches them. Entries of collected channels are
  // swept out whenever the table has doubled since the last sweep.
  const channels = new Map();
  let sweepAt = 64;
  let writing = null;
  let nextRequest = 1;
  let nextChannel = 1;

  function sweepChannels() {
    for (const [id, channel] of channels) {
      if (channel.deref() === undefined) channels.delete(id);
    }
    sweepAt = Math.max(64, 2 * channels.size);
  }

  class Channel {
    constructor(onmessage) {
      this.id = nextChannel++;
      this.onmessage = onmessage;
      if (channels.size >= sweepAt) sweepChannels();
      channels.set(this.id, new WeakRef(this));
    }
    toJSON() {
      if (writing) writing.push(this);
      return "__CHANNEL__:" + this.id;
    }
  }

  // The JSON text of a call. Its id and page come first, so that the shell
  // can answer even a message whose arguments it cannot read. Half of a
  // character (a lone surrogate, as a text cut in the middle of an emoji
  // holds), which JSON.stringify writes as an escape that the shell does not
  // read, is written as U+FFFD, as String.prototype.toWellFormed does.
  // The channels met on the way are added to `held`.
  function callText(id, command, args, held) {
    const outer = writing;
    writing = held;
    try {
      const text = JSON.stringify({ id, page, cmd: String(command), args: args === undefined ? null : args });
      return text.replace(/\\(\\|ud[89a-f][0-9a-f]{2})/g, (escape, name) => (name === "\\" ? escape : "\\ufffd"));
    } finally {
      writing = outer;
    }
  }

  // Arguments that cannot be written as JSON (a cycle, a BigInt, nesting
  // deeper than the stack) reject the call at once.
  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      const id = nextRequest++;
      try {
        const held = [];
        const text = callText(id, command, args, held);
        pending.set(id, { resolve, reject, held });
        post(text);
      } catch (error) {
        pending.delete(id);
        reject("Không gửi được lệnh: " + String(error && error.message ? error.message : error));
      }
    });
  }

  function deliver(message) {
    if (!message || message.page !== page) return;
    if ("channel" in message) {
      const channel = channels.get(message.channel)?.deref();
      if (channel && typeof channel.onmessage === "function") channel.onmessage(JSON.parse(message.message));
      return;
    }
    const waiting = pending.get(message.id);
    if (!waiting) return;
    pending.delete(message.id);
    if ("error" in message) waiting.reject(message.error);
    else waiting.resolve(JSON.parse(message.ok));
  }

  Object.defineProperty(window, "clipmora", { value: Object.freeze({ invoke, Channel }), enumerable: true });
  Object.defineProperty(window, "__clipmoraDeliver", { value: deliver });
})();
)JS";

// The guard makes the script do nothing in a document where the injected script never defined the
// delivery function, instead of throwing.
std::string delivery_script(const JsonValue& message) {
  return "window.__clipmoraDeliver && window.__clipmoraDeliver(" + write_wire_json(message) + ");";
}

struct DocumentStart {
  std::string document;
};

// Strict, so that no call is taken for a document's start.
const JsonRecordFormat<DocumentStart>& json_record_format(std::type_identity<DocumentStart>) {
  static const JsonRecordFormat<DocumentStart> format("DocumentStart", JsonStrictness::strict, {
      required_member("document", &DocumentStart::document),
  });
  return format;
}

}  // namespace

const JsonRecordFormat<PageRequest>& json_record_format(std::type_identity<PageRequest>) {
  // args is optional. A call without it reaches the command with a null JsonValue, as
  // PageCalls::receive fills in.
  static const JsonRecordFormat<PageRequest> format("PageRequest", JsonStrictness::lenient, {
      required_member("id", &PageRequest::id),
      required_member("page", &PageRequest::page),
      required_member("cmd", &PageRequest::cmd),
      optional_member("args", &PageRequest::args),
  });
  return format;
}

std::string_view page_script() { return kPageScript; }

std::optional<std::string> read_document_start(std::string_view text) {
  auto start = read_json_text<DocumentStart>(text);
  // A start with an empty token is not taken, so it never becomes the document shown.
  if (!start || start->document.empty()) return std::nullopt;
  return std::move(start->document);
}

Result<PageRequest> read_page_request(std::string_view text) { return read_json_text<PageRequest>(text); }

std::optional<PageRequestHead> read_page_request_head(std::string_view text) {
  JsonTextReader reader(text);
  // The first character is checked before the object is opened, so any JSON value other than an
  // object yields nothing.
  if (reader.peek() != '{' || !reader.open_object()) return std::nullopt;
  std::optional<std::uint64_t> id;
  std::optional<std::string> page;
  JsonEntries entries;
  // Members are read in order until both id and page are found, and others are skipped unread. A
  // repeated key is skipped, so its first value is kept. For example,
  // {"id":7,"page":"a","args":<unreadable>} stops before args and gives {7, "a"}. The page script
  // writes id and page first, so unreadable arguments never prevent this.
  while (!id || !page) {
    std::string_view key;
    bool present = false;
    // An object that ends, or stops being readable, before both id and page are found yields
    // nothing.
    if (!reader.next_key(entries, key, present) || !present) return std::nullopt;
    const bool is_id = key == "id" && !id;
    const bool is_page = key == "page" && !page;
    if (!reader.read_colon()) return std::nullopt;
    bool read = false;
    if (is_id) {
      read = read_json(reader, id.emplace());
    } else if (is_page) {
      read = read_json(reader, page.emplace());
    } else {
      read = reader.skip_value();
    }
    if (!read) return std::nullopt;
  }
  return PageRequestHead{*id, std::move(*page)};
}

std::string answer_script(std::string_view page, std::uint64_t id, const Result<std::string>& outcome) {
  // ok carries the command's JSON text as a string, which the page's deliver turns back into a
  // value with JSON.parse. error is handed to reject unchanged.
  JsonValue message = {{"page", page}, {"id", id}};
  if (outcome.ok()) {
    message["ok"] = outcome.value();
  } else {
    message["error"] = outcome.error();
  }
  return delivery_script(message);
}

// The channel message also travels as JSON text inside a string and is parsed on the page side.
// The page drops it if the channel has been collected.
std::string channel_script(std::string_view page, std::uint32_t channel, std::string_view json_text) {
  return delivery_script({{"page", page}, {"channel", channel}, {"message", json_text}});
}

}  // namespace clipmora
