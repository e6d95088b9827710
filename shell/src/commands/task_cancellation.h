#pragma once

// The commands running on task threads watch one stop token; the shell
// requests the stop as it ends, so a fetch or a download under way gives up
// instead of holding the exit.

#include <stop_token>

namespace clipmora {

class TaskCancellation {
 public:
  std::stop_token token() const { return source_.get_token(); }
  void cancel_all() { source_.request_stop(); }

 private:
  std::stop_source source_;
};

}  // namespace clipmora
