#pragma once

// Runs a bound loopback server's accept loop on its own thread.

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "testing/waiting.h"

namespace clipmora::testing {

// Starts `server`'s loop and returns once it accepts: a stop() that came
// before the loop began would be lost, and the thread would never end.
inline std::thread listen_in_background(httplib::Server& server) {
  std::thread loop([&server] { server.listen_after_bind(); });
  if (!eventually([&server] { return server.is_running(); })) {
    loop.detach();
    throw std::runtime_error("the loopback server did not start listening");
  }
  return loop;
}

}  // namespace clipmora::testing
