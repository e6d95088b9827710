#include "server/request_loop.h"

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/standard_streams.h"
#include "server/request.h"
#include "server/request_tasks.h"
#include "platform/thread_pool.h"

namespace clipmora {

void run_input_loop(InputLineReader& input, OutputSender main_sender, const RequestServices& services) {
  GrowingThreadPool pool;
  RequestTaskSet tasks;
  while (auto line = input.next_line()) {
    if (!is_valid_utf8(*line)) break;
    if (is_unicode_white_space_only(*line)) continue;
    auto request = read_request(*line);
    if (!request) {
      write_standard_error(fill_message("Yêu cầu không hợp lệ: {}\n", {request.error()}));
      continue;
    }
    tasks.start(pool, [request = std::move(request).value(), sender = main_sender, &services](
                          RequestTask& task) mutable {
      serve_request(std::move(request), std::move(sender), services, task);
    });
  }
  tasks.cancel_all();
  tasks.wait_until_all_ended();
  main_sender.release();
}

}  // namespace clipmora
