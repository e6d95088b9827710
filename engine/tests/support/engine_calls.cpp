/*
 * Helpers that drive the engine's line protocol from a test. A request is one JSON line with an
 * id, a method and optional params. Replies are read line by line: lines with an "event" key are
 * collected, and the first other line is the answer, with its id removed. call_engine numbers
 * requests from a caller-held counter. ok_of and error_of unwrap an answer.
 */
#include "support/engine_calls.h"

#include <gtest/gtest.h>

#include "json/json_wire_writer.h"

namespace clipmora::testing {

EngineProcess start_ready_engine(const std::filesystem::path& root) {
  auto engine = EngineProcess::start_in(root);
  // EXPECT rather than ASSERT, since this function must still return the process.
  EXPECT_TRUE(engine.read_line()) << "the engine wrote no ready line";
  return engine;
}

void send_engine_request(EngineProcess& engine, std::uint64_t id, const std::string& method, JsonValue params) {
  JsonValue line = {{"id", id}, {"method", method}};
  if (!params.is_null()) line["params"] = std::move(params);
  engine.send_line(write_wire_json(line));
}

EngineReply await_engine_reply(EngineProcess& engine, std::uint64_t id, std::chrono::milliseconds wait) {
  EngineReply reply;
  // Stops when read_line gives nothing, either on timeout or at the end of output. Every line,
  // event or answer, must carry this request's id.
  while (auto line = engine.read_line(wait)) {
    JsonValue value = JsonValue::parse(*line);
    EXPECT_EQ(value.at("id"), id) << *line;
    if (value.contains("event")) {
      reply.events.push_back(value["event"]);
      continue;
    }
    // With the id removed, the answer is exactly {"ok": ...} or {"error": ...}.
    value.erase("id");
    reply.answer = std::move(value);
    return reply;
  }
  ADD_FAILURE() << "no reply to request " << id;
  return reply;
}

JsonValue call_engine(EngineProcess& engine, std::uint64_t& next_id, const std::string& method, JsonValue params) {
  const std::uint64_t id = next_id++;
  send_engine_request(engine, id, method, std::move(params));
  return await_engine_reply(engine, id).answer;
}

JsonValue ok_of(const JsonValue& reply, const std::string& method) {
  EXPECT_TRUE(reply.contains("ok")) << method << ": " << reply.dump();
  return reply.contains("ok") ? reply["ok"] : JsonValue();
}

std::string error_of(const JsonValue& reply, const std::string& method) {
  EXPECT_TRUE(reply.contains("error")) << method << ": " << reply.dump();
  return reply.contains("error") && reply["error"].is_string() ? reply["error"].get<std::string>() : std::string();
}

}  // namespace clipmora::testing
