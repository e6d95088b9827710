/*
 * Streams one release file into its target while counting and hashing it, and formats the progress
 * events the page receives. download_release_file builds the client and hands each body chunk to a
 * ReleaseTransfer. On the first chunk, the transfer checks the status and opens the target. It
 * then writes every chunk through HashedFileWriter and reports each change of whole percent. A
 * refusal recorded by the transfer outranks the HTTP error, since refusing a chunk is what aborts
 * the request. After the body, verify checks the size and the hash.
 */
#include "updater/release_download.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/message_format.h"
#include "downloads/hashed_file_writer.h"
#include "json/json_nullable.h"
#include "platform/files.h"
#include "updater/update_client.h"

namespace clipmora {
namespace {

// Thirty minutes for the whole request, head and body together, handed to build_update_client.
constexpr std::uint64_t kDownloadTimeoutSeconds = 1800;

std::string_view stage_text(UpdateProgress::Stage stage) {
  switch (stage) {
    case UpdateProgress::Stage::downloading: return "downloading";
    case UpdateProgress::Stage::verifying: return "verifying";
    case UpdateProgress::Stage::installing: return "installing";
  }
  // Reached only by a value outside the enumeration, which is then written as downloading.
  return "downloading";
}

// Whole percent of `total` (0 counting as 1), at most 100.
std::uint8_t whole_percent(std::uint64_t received, std::uint64_t total) {
  // A total of 0 is treated as 1. For example, 300 of 600 bytes gives 30000 / 600 = 50.
  const std::uint64_t divisor = std::max<std::uint64_t>(total, 1);
  std::uint64_t percent = 0;
  // received * 100 fits 64 bits only while received is at most max / 100; beyond that the divisor
  // is scaled down instead, at a small loss of precision.
  if (received <= std::numeric_limits<std::uint64_t>::max() / 100) {
    percent = received * 100 / divisor;
  } else {
    percent = received / (divisor / 100);  // sizes past 184 PB: exact enough
  }
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(percent, 100));
}

bool is_success(long status) { return status >= 200 && status <= 299; }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower_ascii(x) == lower_ascii(y);
         });
}

// One download's body on its way into the target.
class ReleaseTransfer {
 public:
  ReleaseTransfer(const std::filesystem::path& target, const ReleaseFile& release, std::string_view address,
                  const Channel& progress)
      : target_(target), release_(release), address_(address), progress_(progress) {}

  // The body's next chunk, with the status of the response that carries it;
  // false ends the transfer with refusal().
  bool take(long status, std::string_view chunk) {
    // The first chunk decides: a non-success status records update_status_refusal and stops before
    // anything is made on disk.
    if (!file_.is_open()) {
      if (!is_success(status)) {
        refusal_ = update_status_refusal(address_, status);
        return false;
      }
      if (auto opened = open_target(); !opened) {
        refusal_ = opened.error();
        return false;
      }
    }
    // An empty chunk serves only the status check and the opening; nothing is counted or reported.
    if (chunk.empty()) return true;
    if (auto refused = writer_->take(chunk)) {
      // too_long means this chunk would take the count past the release size; any other refusal
      // carries the write's cause.
      refusal_ = refused->refusal == HashedFileWriter::Refusal::too_long
                     ? std::string("Tệp tải về lớn hơn bản kê công bố.")
                     : fill_message("Không ghi được tệp tải về: {}", {refused->cause});
      return false;
    }
    const std::uint8_t percent = whole_percent(writer_->received(), release_.size);
    // last_percent_ starts empty, so the first written chunk always reports; after that only
    // whole-percent changes do. With a 600-byte file in 3-byte chunks, an event goes out every 6
    // bytes, not every chunk.
    if (!last_percent_ || *last_percent_ != percent) {
      (void)send_update_progress(progress_, UpdateProgress::downloading(writer_->received(), release_.size, percent));
      last_percent_ = percent;
    }
    return true;
  }

  // Makes the target's folder and creates or empties the target.
  Status open_target() {
    if (target_.has_parent_path()) {
      if (auto made = create_owner_only_folder(target_.parent_path()); !made) {
        return fail(fill_message("Không tạo được thư mục tải: {}", {made.error()}));
      }
    }
    auto file = open_for_writing(target_);
    if (!file) return fail(fill_message("Không ghi được tệp tải về: {}", {file.error()}));
    file_ = std::move(*file);
    writer_.emplace(file_.get(), 0, release_.size);
    return {};
  }

  bool opened() const { return file_.is_open(); }
  const std::optional<std::string>& refusal() const { return refusal_; }

  // The checks once the body has ended.
  Status verify() {
    (void)send_update_progress(progress_, UpdateProgress::verifying());
    // writer_ is set here because every path to verify first opens the target, either in take or
    // in the empty-body branch.
    if (writer_->received() != release_.size) return fail("Tệp tải về không đủ dung lượng như bản kê.");
    // The hex digest is compared ignoring letter case, so a manifest written in upper-case hex
    // still matches.
    if (!equal_ignoring_ascii_case(writer_->finish_hex(), release_.sha256)) {
      return fail("Mã kiểm tra tệp tải về không khớp. Đã hủy cập nhật.");
    }
    return {};
  }

 private:
  // Held by reference: download_release_file keeps the target, the release, the request whose URL
  // address_ views, and the channel alive in its frame for the transfer's whole life.
  const std::filesystem::path& target_;
  const ReleaseFile& release_;
  std::string_view address_;  // what the request asks for
  const Channel& progress_;
  UniqueFd file_;
  std::optional<HashedFileWriter> writer_;
  std::optional<std::uint8_t> last_percent_;
  std::optional<std::string> refusal_;
};

}  // namespace

std::string update_progress_to_json(const UpdateProgress& progress) {
  nlohmann::ordered_json payload;
  payload["stage"] = std::string(stage_text(progress.stage));
  // Only downloading events carry the byte counts and percent; verifying and installing serialise
  // as the stage alone.
  if (progress.stage == UpdateProgress::Stage::downloading) {
    payload["downloaded_bytes"] = progress.downloaded_bytes;
    payload["total_bytes"] = nullable_json(progress.total_bytes);
    payload["percent"] = nullable_json(progress.percent);
  }
  return payload.dump();
}

Status send_update_progress(const Channel& channel, const UpdateProgress& progress) {
  return channel.send_json_text(update_progress_to_json(progress));
}

Status download_release_file(const UpdateServerSettings& server, const std::filesystem::path& target,
                             const ReleaseFile& release, const Channel& progress, std::stop_token stop) {
  auto client = build_update_client(server, kDownloadTimeoutSeconds);
  if (!client) return client.failure();
  HttpRequest request = client->request_for(release.file);
  ReleaseTransfer transfer(target, release, request.url, progress);
  // The reference capture holds because send_http_request calls the lambda only while it runs,
  // inside this frame.
  request.on_body = [&transfer](long status, std::string_view chunk) { return transfer.take(status, chunk); };
  HttpResult result = send_http_request(request, std::move(stop));

  // When take returned false, the HTTP result only reports the abort, so the recorded refusal is
  // checked first as the real cause.
  if (transfer.refusal()) return fail(*transfer.refusal());
  if (!result) {
    const HttpError& error = result.error();
    // No head means nothing arrived. A failing status gets its own refusal; otherwise the body
    // broke off after a success head.
    if (!error.head_received) return fail(fill_message("Không tải được bản cập nhật: {}", {error.cause}));
    if (!is_success(error.status)) return fail(update_status_refusal(request.url, error.status));
    return fail(fill_message("Mất kết nối khi tải bản cập nhật: {}", {error.cause}));
  }
  if (!transfer.opened()) {
    // An empty body reached no chunk: the status is checked and the
    // target made here.
    const long status = result.response().status;
    if (!is_success(status)) return fail(update_status_refusal(request.url, status));
    if (auto opened = transfer.open_target(); !opened) return opened;
  }
  // Reached with the target open and the body complete, whether it was empty or not.
  return transfer.verify();
}

}  // namespace clipmora
