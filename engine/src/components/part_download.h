#pragma once

// Downloading the parts of a component into their places in one pre-sized
// file, each part checked against its size and SHA-256 as it streams in,
// and the SHA-256 of the finished file.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "components/update_client.h"
#include "core/result.h"
#include "formats/component_manifest.h"

namespace clipmora {

// One part to download and where its bytes go in the file.
struct PartJob {
  Part part;
  std::uint64_t offset = 0;  // the sum of the sizes of the parts before it
};

// The jobs of one download, taken first in, first out by its workers.
class PartJobQueue {
 public:
  void push(PartJob job);
  // The next job; nothing once the queue is empty.
  std::optional<PartJob> take();

 private:
  std::mutex mutex_;
  std::deque<PartJob> jobs_;
};

// A download worker: takes jobs until the queue is empty. Each part is
// fetched (with "Range: bytes=<start>-<end>" when it has a `rangeStart`, and
// then only status 206 is accepted; a part of `url` only from a place that
// UpdateClient::may_download_from accepts, as the HTTP client reads the
// url, and through redirects only to such places, else the attempt fails
// as one that got no response, nothing sent there), written at its offset
// of `file` as its bytes arrive, and checked against its size and SHA-256;
// every byte written is added to `downloaded`, and a failed attempt takes
// its bytes off again.
// A part gets three attempts in a row; the third failure ends the worker
// with "Không tải được {}: {}" (the part's address and the last attempt's
// message). A part of size 0 is not asked for: its SHA-256 is that of no
// bytes. A stop request ends the worker after its current attempt.
Status download_part(PartJobQueue& jobs, const UpdateClient& client, int file,
                           std::atomic<std::uint64_t>& downloaded, std::stop_token stop);

// The SHA-256 of the whole file as 64 lower-case hexadecimal digits, read
// through one buffer of 1 MiB. Fails with "Không đọc được tệp tải: {}".
Result<std::string> hash_downloaded_file(const std::filesystem::path& path);

}  // namespace clipmora
