#include "support/engine_calls.h"

#include <gtest/gtest.h>

#include "formats/json_wire_writer.h"

namespace clipmora::testing {

EngineProcess start_ready_engine(const std::filesystem::path& root) {
  auto engine = EngineProcess::start_in(root);
  EXPECT_TRUE(engine.read_line()) << "the engine wrote no ready line";
  return engine;
}

void send_request(EngineProcess& engine, std::uint64_t id, const std::string& method, JsonValue params) {
  JsonValue line = {{"id", id}, {"method", method}};
  if (!params.is_null()) line["params"] = std::move(params);
  engine.send_line(write_wire_json(line));
}

JsonValue call_engine(EngineProcess& engine, std::uint64_t& next_id, const std::string& method, JsonValue params) {
  send_request(engine, next_id, method, std::move(params));
  auto reply_line = engine.read_line();
  if (!reply_line) {
    ADD_FAILURE() << "no reply to " << method;
    return JsonValue();
  }
  JsonValue reply = JsonValue::parse(*reply_line);
  EXPECT_EQ(reply.at("id"), next_id++);
  reply.erase("id");
  return reply;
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
