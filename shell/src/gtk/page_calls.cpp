#include "gtk/page_calls.h"

#include "core/message_format.h"
#include "gtk/page_messages.h"

namespace clipmora {

Status PageChannels::send_to_channel(std::uint32_t id, std::string json_text) {
  auto messenger = messenger_.lock();
  if (!messenger) return fail("Giao diện đã đóng.");
  return messenger->post(channel_script(page_, id, json_text));
}

Status PageCalls::receive(std::string_view message, const std::function<void(Invocation&)>& run) {
  auto request = read_page_request(message);
  if (!request) {
    auto head = read_page_request_head(message);
    if (!head) return request.failure();
    const std::string refusal = fill_message("Không đọc được lệnh của trang: {}", {request.error()});
    if (auto messenger = messenger_.lock()) (void)messenger->post(answer_script(head->page, head->id, fail(refusal)));
    return {};
  }
  // The channels of the call live as long as its answer: until the command
  // has answered and let go of it.
  auto channels = std::make_shared<PageChannels>(messenger_, request->page);
  InvocationAnswer answer([messenger = messenger_, channels, id = request->id](Result<std::string> outcome) {
    if (auto alive = messenger.lock()) (void)alive->post(answer_script(channels->page(), id, outcome));
  });
  Invocation invocation{request->cmd, request->args.value_or(JsonValue()), std::move(answer), channels};
  run(invocation);
  return {};
}

}  // namespace clipmora
