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
  const pending = new Map();
  const channels = new Map();
  let nextRequest = 1;
  let nextChannel = 1;

  class Channel {
    constructor(onmessage) {
      this.id = nextChannel++;
      this.onmessage = onmessage;
      channels.set(this.id, this);
    }
    toJSON() {
      return "__CHANNEL__:" + this.id;
    }
  }

  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      const id = nextRequest++;
      pending.set(id, { resolve, reject });
      try {
        post(JSON.stringify({ id, page, cmd: String(command), args: args === undefined ? null : args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error && error.message ? error.message : error));
      }
    });
  }

  function deliver(message) {
    if (!message || (message.page !== "" && message.page !== page)) return;
    if ("channel" in message) {
      const channel = channels.get(message.channel);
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

std::string delivery_script(const JsonValue& message) {
  return "window.__clipmoraDeliver && window.__clipmoraDeliver(" + write_wire_json(message) + ");";
}

}  // namespace

const JsonRecordFormat<PageRequest>& json_record_format(std::type_identity<PageRequest>) {
  static const JsonRecordFormat<PageRequest> format("PageRequest", JsonStrictness::lenient, {
      required_member("id", &PageRequest::id),
      required_member("page", &PageRequest::page),
      required_member("cmd", &PageRequest::cmd),
      optional_member("args", &PageRequest::args),
  });
  return format;
}

std::string_view page_script() { return kPageScript; }

Result<PageRequest> read_page_request(std::string_view text) { return read_json_text<PageRequest>(text); }

std::string answer_script(std::string_view page, std::uint64_t id, const Result<std::string>& outcome) {
  JsonValue message = {{"page", page}, {"id", id}};
  if (outcome.ok()) {
    message["ok"] = outcome.value();
  } else {
    message["error"] = outcome.error();
  }
  return delivery_script(message);
}

std::string channel_script(std::string_view page, std::uint32_t channel, std::string_view json_text) {
  return delivery_script({{"page", page}, {"channel", channel}, {"message", json_text}});
}

}  // namespace clipmora
