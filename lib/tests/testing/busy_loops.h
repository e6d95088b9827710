#pragma once

// Processors kept busy, as other work on a machine keeps them: shell loops
// that never wait (`sh -c 'while :; do :; done'`), killed when the object
// goes.

#include <vector>

namespace clipmora::testing {

class BusyLoops {
 public:
  // Starts `count` loops; throws std::runtime_error when one cannot start.
  explicit BusyLoops(unsigned count);
  ~BusyLoops();
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  // Kills and reaps the loops started so far.
  void stop();

  std::vector<int> pids_;
};

}  // namespace clipmora::testing
