#include "gtk/page_calls.h"

#include <string>

#include "core/message_format.h"
#include "gtk/page_messages.h"

namespace clipmora {

namespace {

// The refusal of a call whose token names no document shown; `call` says
// which call it is.
Failure not_shown(std::string_view call, std::string_view page) {
  return fail(fill_message("{} mang mã trang \"{}\", không thuộc trang đang hiển thị", {call, page}));
}

}  // namespace

Status PageChannels::send_to_channel(std::uint32_t id, std::string json_text) {
  auto messenger = messenger_.lock();
  if (!messenger) return fail("Giao diện đã đóng.");
  return messenger->post(page_, channel_script(page_, id, json_text));
}

Status PageCalls::receive(std::string_view message, const std::function<void(Invocation&)>& run) {
  auto messenger = messenger_.lock();
  if (!messenger) return fail("Giao diện đã đóng.");
  if (auto document = read_document_start(message)) {
    messenger->show_document(std::move(*document));
    return {};
  }
  auto request = read_page_request(message);
  if (!request) {
    auto head = read_page_request_head(message);
    if (!head) return request.failure();
    if (!messenger->shows(head->page)) {
      return not_shown(fill_message("lệnh số {}", {std::to_string(head->id)}), head->page);
    }
    const std::string refusal = fill_message("Không đọc được lệnh của trang: {}", {request.error()});
    (void)messenger->post(head->page, answer_script(head->page, head->id, fail(refusal)));
    return {};
  }
  if (!messenger->shows(request->page)) {
    return not_shown(fill_message("lệnh {} số {}", {request->cmd, std::to_string(request->id)}), request->page);
  }
  // The channels of the call live as long as its answer: until the command
  // has answered and let go of it.
  auto channels = std::make_shared<PageChannels>(messenger_, request->page);
  InvocationAnswer answer([messenger = messenger_, channels, id = request->id](Result<std::string> outcome) {
    const std::string& page = channels->page();
    if (auto alive = messenger.lock()) (void)alive->post(page, answer_script(page, id, outcome));
  });
  Invocation invocation{request->cmd, request->args.value_or(JsonValue()), std::move(answer), channels};
  run(invocation);
  return {};
}

}  // namespace clipmora
