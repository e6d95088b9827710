#include "testing/process_state.h"

#include <fstream>
#include <string>

#include "testing/waiting.h"

namespace clipmora::testing {

bool process_has_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  if (!(stat >> pid_text >> name >> state)) return true;
  return state == "Z";
}

bool process_ends_within(int pid, std::chrono::milliseconds limit) {
  return eventually([pid] { return process_has_ended(pid); }, limit);
}

}  // namespace clipmora::testing
