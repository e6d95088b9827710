/*
 * Fails every request with a message naming the method; the parameters, directories, jobs, events
 * and stop token go unused.
 */
#include "rpc/dispatch.h"

#include "rpc/message_format.h"

namespace clipmora {

EngineResult<JsonValue> dispatch_request(const std::string& method, JsonValue, const EngineDirectories&,
                                         RenderJobRegistry&, const EventSink&, std::stop_token) {
  return fail(fill_message("Động cơ không có lệnh `{}`.", {method}));
}

}  // namespace clipmora
