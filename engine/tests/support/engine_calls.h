#pragma once

// Requests to the real engine one at a time, as the process tests of the
// methods make them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "support/engine_process.h"

namespace clipmora::testing {

// What a request got: its reply without the id ({"ok": value} or {"error":
// text}), and the payloads of its events before it, in order.
struct EngineReply {
  JsonValue answer;
  std::vector<JsonValue> events;
};

// Starts the engine in `root` (EngineProcess::start_in) and reads its ready
// line (a test failure when none comes).
EngineProcess start_ready_engine(const std::filesystem::path& root);

// Writes the request as one line; null params are left out.
void send_engine_request(EngineProcess& engine, std::uint64_t id, const std::string& method, JsonValue params);

// Reads the request's events up to its reply, each line within `wait`. A
// line of another request, or no reply, is a test failure.
EngineReply await_engine_reply(EngineProcess& engine, std::uint64_t id, std::chrono::milliseconds wait = kPatience);

// Sends the request with id `next_id` (then counted up) and waits for its
// reply (passing its events over): {"ok": value} or {"error": text},
// without its id. A missing reply or
// another id is a test failure.
JsonValue call_engine(EngineProcess& engine, std::uint64_t& next_id, const std::string& method,
                      JsonValue params = nullptr);

// The value of a reply that must be `ok`, the text of one that must be an
// error (a test failure, and null or "", otherwise).
JsonValue ok_of(const JsonValue& reply, const std::string& method);
std::string error_of(const JsonValue& reply, const std::string& method);

}  // namespace clipmora::testing
