// The bridge against the real engine program, in folders of the test's own.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/engine_bridge.h"
#include "bridge/support/bridge_test_support.h"
#include "testing/test_paths.h"

namespace clipmora::testing {
namespace {

TEST(RealEngineTest, TheEngineAnswersThroughTheBridgeAndItsErrorsPassUnchanged) {
  EngineFolders folders;
  // Only the program changes. The folders are still the fresh temporary ones, but the bridge
  // starts the real engine at CLIPMORA_ENGINE_PATH.
  folders.paths.engine_executable = CLIPMORA_ENGINE_PATH;
  auto bridge = new_engine_bridge(folders.paths);
  auto log = std::make_shared<RequestLog>();

  request_engine(*bridge, "get_app_info", nullptr, std::nullopt, log->answer_to("info"));
  // A misspelled method, sent right after the first request, checks that the engine's own error
  // text reaches the reply unchanged.
  request_engine(*bridge, "get_app_infos", nullptr, std::nullopt, log->answer_to("unknown"));
  const std::string info = log->answer("info");
  ASSERT_TRUE(info.starts_with("ok ")) << info;
  // Dropping the "ok " prefix leaves the compact JSON the engine answered.
  const auto value = JsonValue::parse(info.substr(3));
  EXPECT_EQ(value.at("activeRenderJobs"), JsonValue(0u));
  EXPECT_EQ(value.at("version"), JsonValue("0.2.21"));
  EXPECT_EQ(log->answer("unknown"), "error Động cơ không có lệnh `get_app_infos`.");

  shutdown_engine(*bridge);
}

}  // namespace
}  // namespace clipmora::testing
