/*
 * Downloads a component's parts into one pre-sized file. Workers share a locked PartJobQueue, and
 * each job gets up to three PartAttempt runs. Each attempt streams its body through a
 * HashedFileWriter at the part's offset and adds every accepted chunk to the shared counter. The
 * body callback judges the status once and can abort the transfer; run then reports that refusal
 * ahead of any network error. hash_downloaded_file hashes the finished file again from disk.
 */
#include "components/part_download.h"

#include <chrono>
#include <vector>

#include "core/message_format.h"
#include "core/sha256.h"
#include "downloads/hashed_file_writer.h"
#include "platform/files.h"
#include "platform/pipes.h"

namespace clipmora {
namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::seconds kConnectTimeout{20};
constexpr std::chrono::seconds kReadTimeout{60};
constexpr std::size_t kHashBufferBytes = 1 << 20;

// One attempt at one part. `received` counts the bytes it wrote, which are
// also in `downloaded`.
class PartAttempt {
 public:
  // Each attempt builds a new writer for the part's span, so its byte count and hash start from
  // zero.
  PartAttempt(const PartJob& job, int file, std::atomic<std::uint64_t>& downloaded)
      : job_(job), downloaded_(downloaded), writer_(file, job.offset, job.part.size) {}

  Status run(const UpdateClient& client, const std::string& address, std::stop_token stop) {
    const Part& part = job_.part;
    HttpRequest request = client.request_to(address);
    request.connect_timeout = kConnectTimeout;
    request.idle_timeout = kReadTimeout;
    // A part's own url is checked where the HTTP client will connect, not
    // only as the index's check read it. Code-hosting sites answer a
    // download with a redirect to their storage; wherever it leads must be
    // an allowed download host too.
    const auto allowed = [&client](const UrlPlace& place) { return client.may_download_from(place); };
    if (part.url) request.url_rule = allowed;
    request.redirect_rule = allowed;
    if (part.range_start) {
      // The Range end is inclusive: a part starting at 1000 with size 500 asks for
      // bytes=1000-1499. A part of size 0 never gets here.
      const std::uint64_t last = *part.range_start + part.size - 1;
      request.headers.push_back(
          {"Range", fill_message("bytes={}-{}", {std::to_string(*part.range_start), std::to_string(last)})});
    }
    request.on_body = [this](long status, std::string_view chunk) { return take_chunk(status, chunk); };

    HttpResult result = send_http_request(request, std::move(stop));
    // A refusal recorded by take_chunk ended the body early, and it outranks whatever the request
    // itself reports.
    if (refusal_) return fail(*refusal_);
    if (!result) {
      const std::string& cause = result.error().cause;
      if (body_started_) return fail(fill_message("Mạng bị ngắt khi tải: {}", {cause}));
      return fail(fill_message("Không kết nối được máy chủ tải: {}", {cause}));
    }
    // With no body at all, take_chunk never saw the status, so it is judged here. An empty 2xx
    // body then fails the size check below.
    if (!body_started_) {
      if (auto refused = status_refusal(result.response().status)) return fail(*refused);
    }
    if (writer_.received() != part.size || writer_.finish_hex() != part.sha256) {
      return fail("Mảnh tải về không khớp mã kiểm tra.");
    }
    return {};
  }

  std::uint64_t received() const { return writer_.received(); }

 private:
  // Any status outside 200..299 is refused. A ranged part also needs exactly 206, so a 200 is
  // refused for it too.
  std::optional<std::string> status_refusal(long status) const {
    if (status < 200 || status > 299) return fill_message("Máy chủ tải trả mã {}.", {std::to_string(status)});
    if (job_.part.range_start && status != 206) return "Máy chủ tải không hỗ trợ tải từng đoạn.";
    return std::nullopt;
  }

  // Returning false stops the transfer. The status is judged once, on the first chunk, before
  // anything is written.
  bool take_chunk(long status, std::string_view chunk) {
    if (!body_started_) {
      body_started_ = true;
      refusal_ = status_refusal(status);
      if (refusal_) return false;
    }
    // The counter grows only for chunks the writer accepted.
    if (auto refused = writer_.take(chunk)) {
      refusal_ = refused->refusal == HashedFileWriter::Refusal::too_long
                     ? std::string("Mảnh tải về lớn hơn khai báo.")
                     : fill_message("Không ghi được tệp tải: {}", {refused->cause});
      return false;
    }
    downloaded_ += chunk.size();
    return true;
  }

  // Held by reference: a PartAttempt must not outlive the job and the counter it was given.
  const PartJob& job_;
  std::atomic<std::uint64_t>& downloaded_;
  HashedFileWriter writer_;
  bool body_started_ = false;
  std::optional<std::string> refusal_;  // what ended the body early
};

Status download_one_part(const PartJob& job, const UpdateClient& client, int file,
                               std::atomic<std::uint64_t>& downloaded, std::stop_token stop) {
  const std::string address = client.part_address(job.part);
  if (job.part.size == 0) {
    // Nothing to ask for: a request for no bytes cannot be written as a range.
    if (sha256_hex(Sha256().finish()) == job.part.sha256) return {};
    return fail(fill_message("Không tải được {}: {}", {address, "Mảnh tải về không khớp mã kiểm tra."}));
  }
  std::string last_error;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    PartAttempt trial(job, file, downloaded);
    auto fetched = trial.run(client, address, stop);
    if (fetched) return {};
    // Take the failed attempt's bytes back off the shared counter; the next attempt rewrites the
    // same span.
    downloaded -= trial.received();
    last_error = fetched.error();
    // A stop ends the retries at once, and the last attempt's message is reported.
    if (stop.stop_requested()) break;
  }
  return fail(fill_message("Không tải được {}: {}", {address, last_error}));
}

}  // namespace

void PartJobQueue::push(PartJob job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

std::optional<PartJob> PartJobQueue::take() {
  std::lock_guard lock(mutex_);
  if (jobs_.empty()) return std::nullopt;
  PartJob job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

Status download_part(PartJobQueue& jobs, const UpdateClient& client, int file,
                           std::atomic<std::uint64_t>& downloaded, std::stop_token stop) {
  // The first part that fails every attempt ends this worker; jobs not yet taken stay in the
  // queue.
  while (auto job = jobs.take()) {
    if (auto done = download_one_part(*job, client, file, downloaded, stop); !done) return done;
  }
  return {};
}

Result<std::string> hash_downloaded_file(const std::filesystem::path& path) {
  auto file = open_regular_file_for_reading(path);
  if (!file) return fail(fill_message("Không đọc được tệp tải: {}", {file.error()}));
  std::vector<char> buffer(kHashBufferBytes);
  Sha256 hasher;
  for (;;) {
    auto got = read_some(file->get(), buffer.data(), buffer.size());
    if (!got) return fail(fill_message("Không đọc được tệp tải: {}", {got.error()}));
    // A read of 0 bytes marks the end of the file.
    if (*got == 0) return sha256_hex(hasher.finish());
    hasher.update(std::string_view(buffer.data(), *got));
  }
}

}  // namespace clipmora
