#pragma once

// What the stand-in engine program of the shell's tests
// (tests/bridge/fake_engine) recorded about each of its runs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace clipmora::testing {

// What one stand-in engine recorded.
struct FakeEngineRecord {
  int pid = 0;
  std::int64_t started = 0;  // a reading of the monotonic clock
  std::vector<std::string> arguments;
  std::string working_folder;
  std::vector<std::string> environment;
  std::map<int, std::string> descriptors;  // open at its start: number -> what it refers to
  int death_signal = 0;
  std::vector<std::string> lines;  // the request lines it read, in order
};

// The records of the stand-ins started with `data_dir` as their data folder,
// in the order they started.
std::vector<FakeEngineRecord> read_fake_engine_records(const std::filesystem::path& data_dir);

}  // namespace clipmora::testing
