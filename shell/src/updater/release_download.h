#pragma once

// Downloading one release file of the update manifest (a runtime bundle
// archive or a shell installer) into a file of the updates folder: streamed
// to disk while it is counted and hashed, reported to the page as it
// progresses, and accepted only with the manifest's exact size and SHA-256.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "core/result.h"
#include "desktop/channel.h"
#include "updater/update_manifest.h"

namespace clipmora {

// One event on the progress channel of an installation. Its JSON form has
// snake_case members: {"stage":"downloading","downloaded_bytes":300,
// "total_bytes":600,"percent":50}, {"stage":"verifying"} or
// {"stage":"installing"}; a downloading event's nullable members are
// written as null when absent.
struct UpdateProgress {
  enum class Stage { downloading, verifying, installing };
  Stage stage = Stage::downloading;
  // Only for downloading:
  std::uint64_t downloaded_bytes = 0;
  std::optional<std::uint64_t> total_bytes;
  std::optional<std::uint8_t> percent;

  static UpdateProgress downloading(std::uint64_t downloaded, std::uint64_t total, std::uint8_t percent) {
    return {Stage::downloading, downloaded, total, percent};
  }
  static UpdateProgress verifying() { return {Stage::verifying, 0, std::nullopt, std::nullopt}; }
  static UpdateProgress installing() { return {Stage::installing, 0, std::nullopt, std::nullopt}; }
};

// The event's JSON text, compact, members in the order above.
std::string update_progress_to_json(const UpdateProgress& progress);

// Sends the event to the page. Callers ignore a failure: an event that
// cannot be delivered never stops an installation.
Status send_update_progress(const Channel& channel, const UpdateProgress& progress);

// Downloads the release's `file` from the server of `server` (one GET, no
// header of its own, 1,800 seconds for the whole request) into `target`, in
// this order:
// - no whole final response head (a reply cut off inside its headers, or
//   one of interim heads such as "103 Early Hints" alone, included):
//   "Không tải được bản cập nhật: {}"; a status outside 200 to
//   299: update_status_refusal, "Không tải được {address}: Máy chủ cập nhật
//   trả mã {}." (nothing is made on disk then);
// - the target's folder is made with its missing parents, the folder itself
//   closed to other users ("Không tạo được thư mục tải: {}"), and the
//   target created or emptied ("Không ghi được tệp tải về: {}");
// - each chunk of the body: a chunk that takes the count past `size` fails
//   with "Tệp tải về lớn hơn bản kê công bố." before it is hashed or
//   written; otherwise it is hashed and written ("Không ghi được tệp tải về:
//   {}"), and a downloading event goes out for the first chunk and for each
//   change of whole percent; a body that breaks off fails with "Mất kết nối
//   khi tải bản cập nhật: {}";
// - "verifying" goes out once the body has ended, then fewer bytes than
//   `size` fail with "Tệp tải về không đủ dung lượng như bản kê." and a
//   SHA-256 that differs from `sha256` (letter case aside) with "Mã kiểm tra
//   tệp tải về không khớp. Đã hủy cập nhật.".
// No failure removes the target; the next download to it empties it. A stop
// request ends the download at once (the file is closed, not removed).
Status download_release_file(const UpdateServerSettings& server, const std::filesystem::path& target,
                             const ReleaseFile& release, const Channel& progress, std::stop_token stop);

}  // namespace clipmora
