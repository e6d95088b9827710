/*
 * Unwraps the delivery scripts the messenger queues: each must be a guarded call of the page's
 * delivery function with one JSON argument, which is parsed and returned.
 */
#include "gtk/support/delivered_messages.h"

#include <gtest/gtest.h>

namespace clipmora::testing {

JsonValue delivered(const std::string& script) {
  const std::string call = "window.__clipmoraDeliver && window.__clipmoraDeliver(";
  EXPECT_TRUE(script.starts_with(call)) << script;
  EXPECT_TRUE(script.ends_with(");")) << script;
  return JsonValue::parse(script.substr(call.size(), script.size() - call.size() - 2));
}

std::vector<JsonValue> drain_delivered(PageMessenger& messenger) {
  std::vector<JsonValue> messages;
  messenger.drain([&](const std::string& script) { messages.push_back(delivered(script)); });
  return messages;
}

}  // namespace clipmora::testing
