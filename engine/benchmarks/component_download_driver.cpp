// A component of 200 MB in 8 ranged parts, installed by the real engine
// (install_tools) from the loopback update server over TLS, against curl
// fetching the same bytes from the same server in one request. Reports the
// download throughput of both (the engine's from its first "downloading"
// event to its "verifying" event; it aims at 0.9 of curl's or better), the
// whole installation (download, SHA-256 of the file, placing it), and the
// engine's peak memory before and after installations of two sizes (it aims
// at a few MB above its idle peak, whatever the size).
//
// Usage: component_download_driver [megabytes]

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "core/sha256.h"
#include "json/json_wire_writer.h"
#include "platform/process.h"
#include "support/engine_process.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"

namespace {

namespace fs = std::filesystem;
using clipmora::Component;
using clipmora::ComponentIndex;
using clipmora::JsonValue;
using clipmora::Part;
using clipmora::testing::EngineProcess;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kParts = 8;

// The component's bytes written to `file`, and its index entry (parts as
// ranges of `path` on the server).
Component write_component(const fs::path& file, const std::string& path, std::uint64_t size,
                          const std::string& version) {
  Component component;
  component.id = "ffmpeg";
  component.version = version;
  component.size = size;
  component.archive = false;
  component.file_name = "big.bin";
  std::ofstream out(file, std::ios::binary);
  clipmora::Sha256 whole;
  std::optional<clipmora::Sha256> piece;
  const std::uint64_t part_size = size / kParts;
  std::string block(1 << 20, '\0');
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  std::uint64_t written = 0;
  Part part;
  while (written < size) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      for (int b = 0; b < 8; ++b) block[i + b] = static_cast<char>(state >> (8 * b));
    }
    std::uint64_t used = 0;
    const std::uint64_t block_end = std::min<std::uint64_t>(written + block.size(), size);
    while (written < block_end) {
      if (!piece) {
        piece.emplace();
        part = Part{path, std::nullopt, written, 0, ""};
      }
      const bool last_part = component.parts.size() + 1 == kParts;
      const std::uint64_t part_end = last_part ? size : *part.range_start + part_size;
      const std::uint64_t take = std::min(block_end, part_end) - written;
      const std::string_view bytes(block.data() + used, take);
      piece->update(bytes);
      whole.update(bytes);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      written += take;
      used += take;
      if (written == part_end) {
        part.size = part_end - *part.range_start;
        part.sha256 = clipmora::sha256_hex(piece->finish());
        component.parts.push_back(part);
        piece.reset();
      }
    }
  }
  component.sha256 = clipmora::sha256_hex(whole.finish());
  return component;
}

// Seconds curl takes to fetch the URL to nothing; negative when it fails.
double time_curl(const std::string& url, const fs::path& ca_file) {
  clipmora::ProcessCommand command;
  command.program = "curl";
  command.arguments = {"--silent", "--fail", "--output", "/dev/null", "--cacert", ca_file.string(), url};
  const auto started = Clock::now();
  auto child = clipmora::start_process(command);
  if (!child) return -1;
  auto exit = child->wait({});
  if (!exit || !exit->succeeded()) return -1;
  return std::chrono::duration<double>(Clock::now() - started).count();
}

// The peak resident memory of a process in kB (VmHWM).
long peak_memory_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct InstallTimes {
  double download = -1;  // first "downloading" to "verifying"
  double whole = -1;     // request sent to reply
};

InstallTimes install(EngineProcess& engine, int id) {
  const auto sent = Clock::now();
  engine.send_line(clipmora::write_wire_json(
      JsonValue{{"id", id}, {"method", "install_tools"}, {"params", {{"ids", {"ffmpeg"}}}}}));
  std::optional<Clock::time_point> first_download;
  InstallTimes times;
  while (auto line = engine.read_line(std::chrono::minutes(5))) {
    const JsonValue value = JsonValue::parse(*line);
    if (value.contains("event")) {
      const std::string stage = value["event"]["stage"];
      if (stage == "downloading" && !first_download) first_download = Clock::now();
      if (stage == "verifying" && first_download) {
        times.download = std::chrono::duration<double>(Clock::now() - *first_download).count();
      }
      continue;
    }
    if (!value.contains("ok")) {
      std::fprintf(stderr, "install_tools failed: %s\n", line->c_str());
      return {};
    }
    times.whole = std::chrono::duration<double>(Clock::now() - sent).count();
    return times;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t megabytes = argc > 1 ? std::stoull(argv[1]) : 200;
  const std::uint64_t size = megabytes << 20;
  const std::uint64_t small_size = size / 4;
  const double size_mb = static_cast<double>(size) / (1 << 20);

  clipmora::testing::TempFolder folder;
  clipmora::testing::TestUpdateServer server(folder.path());
  const Component big = write_component(folder / "big.bin", "components/big.bin", size, "big");
  const Component small = write_component(folder / "small.bin", "components/small.bin", small_size, "small");
  server.server().serve_file("/components/big.bin", folder / "big.bin");
  server.server().serve_file("/components/small.bin", folder / "small.bin");

  double curl_seconds = -1;
  for (int run = 0; run < 3; ++run) {
    const double seconds = time_curl(server.server().https_origin() + "/components/big.bin", server.server().ca_file());
    if (seconds > 0 && (curl_seconds < 0 || seconds < curl_seconds)) curl_seconds = seconds;
  }
  if (curl_seconds < 0) {
    std::fprintf(stderr, "curl could not fetch the file\n");
    return 1;
  }

  clipmora::testing::write_deployment(folder / "engine" / "config", server.deployment());
  auto engine = EngineProcess::start_in(folder / "engine");
  if (!engine.read_line()) {
    std::fprintf(stderr, "the engine wrote no ready line\n");
    return 1;
  }
  const long idle_kb = peak_memory_kb(engine.pid());

  ComponentIndex index;
  index.tools = {small};
  server.publish_index(index);
  const InstallTimes small_times = install(engine, 1);
  const long after_small_kb = peak_memory_kb(engine.pid());

  // An explicit request installs again each time.
  index.tools = {big};
  server.publish_index(index);
  std::vector<InstallTimes> big_runs;
  for (int run = 0; run < 3; ++run) big_runs.push_back(install(engine, 2 + run));
  const long after_big_kb = peak_memory_kb(engine.pid());
  engine.close_input();
  engine.wait_for_exit();

  InstallTimes best;
  for (const auto& run : big_runs) {
    if (run.download < 0 || run.whole < 0) {
      std::fprintf(stderr, "an installation failed\n");
      return 1;
    }
    if (best.download < 0 || run.download < best.download) best.download = run.download;
    if (best.whole < 0 || run.whole < best.whole) best.whole = run.whole;
  }
  if (small_times.whole < 0) return 1;

  std::printf("curl, one request:          %7.1f MB in %6.3f s = %7.1f MB/s\n", size_mb, curl_seconds,
              size_mb / curl_seconds);
  std::printf("engine, %zu ranged parts:     %7.1f MB in %6.3f s = %7.1f MB/s (%.2f of curl's throughput)\n", kParts,
              size_mb, best.download, size_mb / best.download, curl_seconds / best.download);
  std::printf("engine, whole installation: %7.1f MB in %6.3f s (download, SHA-256, placing, setup status)\n", size_mb,
              best.whole);
  std::printf("engine peak memory: idle %ld kB, after %.0f MB %ld kB (+%ld), after %.0f MB %ld kB (+%ld)\n", idle_kb,
              size_mb / 4, after_small_kb, after_small_kb - idle_kb, size_mb, after_big_kb, after_big_kb - idle_kb);
  return 0;
}
