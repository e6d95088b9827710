// A release file of 200 MB downloaded by download_release_file from the
// loopback update server over TLS, against curl fetching the same bytes
// from the same server into a file. Reports both throughputs (the shell's
// aims at 0.9 of curl's or better) and the peak memory of a process that
// downloads a quarter of the size and the whole size (it should not grow
// with the file).
//
// Usage: update_download_driver [megabytes]
// Each side's best of five runs, taken in turns, is reported.
// (The driver runs each download in a child process of itself, started as
// update_download_driver --download <settings folder> <target> <path>
// <size> <sha256>, which prints its seconds and its peak memory.)

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/sha256.h"
#include "desktop/channel.h"
#include "platform/pipes.h"
#include "platform/process.h"
#include "testing/loopback_update_server.h"
#include "testing/temp_folder.h"
#include "updater/release_download.h"
#include "updater/update_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each side's best of this many runs, taken in turns.
constexpr int kRuns = 5;

// Progress events counted and dropped.
class CountingSink : public clipmora::ChannelSink {
 public:
  clipmora::Status send_to_channel(std::uint32_t, std::string) override {
    ++events;
    return {};
  }
  int events = 0;
};

// `size` pseudo-random bytes into `file`; their SHA-256.
std::string write_release(const fs::path& file, std::uint64_t size) {
  std::ofstream out(file, std::ios::binary);
  clipmora::Sha256 hasher;
  std::string block(1 << 20, '\0');
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (std::uint64_t written = 0; written < size;) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      for (int b = 0; b < 8; ++b) block[i + b] = static_cast<char>(state >> (8 * b));
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
    hasher.update(std::string_view(block.data(), take));
    out.write(block.data(), static_cast<std::streamsize>(take));
    written += take;
  }
  return clipmora::sha256_hex(hasher.finish());
}

// The peak resident memory of this process in kB (VmHWM).
long peak_memory_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The child: one download, then "<seconds> <peak kB> <events>".
int download_once(char** argv) {
  clipmora::ReleaseFile release;
  release.version = "1.0.0";
  release.file = argv[4];
  release.size = std::stoull(argv[5]);
  release.sha256 = argv[6];
  auto sink = std::make_shared<CountingSink>();
  const clipmora::Channel channel(1, sink);
  const clipmora::UpdateServerSettings server = clipmora::read_update_server_settings(argv[2]);
  const auto started = Clock::now();
  auto done = clipmora::download_release_file(server, argv[3], release, channel, {});
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  std::printf("%f %ld %d\n", seconds, peak_memory_kb(), sink->events);
  return 0;
}

// Runs a program and returns what it printed on its standard output.
std::optional<std::string> output_of(const clipmora::ProcessCommand& command) {
  clipmora::ProcessCommand piped = command;
  piped.standard_output = clipmora::StdioMode::pipe;
  auto child = clipmora::start_process(piped);
  if (!child) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    auto got = clipmora::read_some(child->standard_output().get(), buffer, sizeof buffer);
    if (!got || *got == 0) break;
    text.append(buffer, *got);
  }
  auto exit = child->wait({});
  if (!exit || !exit->succeeded()) return std::nullopt;
  return text;
}

struct ChildRun {
  double seconds = -1;
  long peak_kb = -1;
  int events = 0;
};

ChildRun run_child(const fs::path& settings, const fs::path& target, const std::string& path, std::uint64_t size,
                   const std::string& sha256) {
  clipmora::ProcessCommand command;
  command.program = fs::read_symlink("/proc/self/exe").string();
  command.arguments = {"--download", settings.string(), target.string(), path, std::to_string(size), sha256};
  auto text = output_of(command);
  ChildRun run;
  if (!text || std::sscanf(text->c_str(), "%lf %ld %d", &run.seconds, &run.peak_kb, &run.events) != 3) return {};
  return run;
}

double time_curl(const std::string& url, const fs::path& ca_file, const fs::path& output) {
  clipmora::ProcessCommand command;
  command.program = "curl";
  command.arguments = {"--silent", "--fail", "--output", output.string(), "--cacert", ca_file.string(),
                       "--write-out", "%{time_total}", url};
  auto text = output_of(command);
  return text ? std::stod(*text) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--download") return download_once(argv);
  const std::uint64_t megabytes = argc > 1 ? std::stoull(argv[1]) : 200;
  const std::uint64_t size = megabytes << 20;
  const std::uint64_t small_size = size / 4;
  const double size_mb = static_cast<double>(size) / (1 << 20);

  clipmora::testing::TempFolder folder;
  clipmora::testing::LoopbackUpdateServer server(folder.path());
  const std::string big_sha = write_release(folder / "big.zip", size);
  const std::string small_sha = write_release(folder / "small.zip", small_size);
  server.serve_file("/releases/big.zip", folder / "big.zip");
  server.serve_file("/releases/small.zip", folder / "small.zip");
  const fs::path settings = folder / "data";
  fs::create_directories(settings);
  std::ofstream(settings / "deployment.json") << "{\"updateBaseUrl\": \"" << server.https_origin()
                                              << "\", \"updateCaFile\": \"" << server.ca_file().string() << "\"}";

  double curl_seconds = -1;
  ChildRun best;
  for (int run = 0; run < kRuns; ++run) {
    const double seconds =
        time_curl(server.https_origin() + "/releases/big.zip", server.ca_file(), folder / "curl.zip");
    if (seconds > 0 && (curl_seconds < 0 || seconds < curl_seconds)) curl_seconds = seconds;
    const ChildRun ours =
        run_child(settings, settings / "updates" / "big.zip", "releases/big.zip", size, big_sha);
    if (ours.seconds < 0) {
      std::fprintf(stderr, "download_release_file failed\n");
      return 1;
    }
    if (best.seconds < 0 || ours.seconds < best.seconds) best = ours;
  }
  const ChildRun small = run_child(settings, settings / "updates" / "small.zip", "releases/small.zip", small_size,
                                   small_sha);
  if (curl_seconds < 0 || small.seconds < 0) {
    std::fprintf(stderr, "a download failed\n");
    return 1;
  }

  std::printf("curl, into a file:          %7.1f MB in %6.3f s = %7.1f MB/s\n", size_mb, curl_seconds,
              size_mb / curl_seconds);
  std::printf("download_release_file:      %7.1f MB in %6.3f s = %7.1f MB/s (%.2f of curl's throughput, %d events)\n",
              size_mb, best.seconds, size_mb / best.seconds, curl_seconds / best.seconds, best.events);
  std::printf("peak memory of the downloading process: %.0f MB %ld kB, %.0f MB %ld kB\n", size_mb / 4, small.peak_kb,
              size_mb, best.peak_kb);
  return 0;
}
