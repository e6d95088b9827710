#pragma once

// Where a render writes. FFmpeg never writes under the requested name: it
// writes a hidden part file beside it, which is moved into place only once
// it has been checked, and never over a file that is there by then.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/edit_plan.h"

namespace clipmora {

struct OutputPaths {
  std::filesystem::path final_path;  // the canonical folder and the requested file name
  std::filesystem::path part_path;   // ".{stem}.{uuid}.part.mp4" in the same folder
};

// Checks the requested output: no NUL character (the system would cut the
// path there), an ".mp4" name (exactly, lower case), an absolute path
// ("Đường dẫn tệp đầu ra phải là đường dẫn tuyệt đối."), nothing there yet,
// a folder that resolves, not one of the plan's source videos.
Result<OutputPaths> check_output_path(std::string_view output_path, const std::vector<SourceVideo>& sources);

// Moves the finished part file to the final name in one step, refusing to
// replace whatever appeared there since the check: then the part file is
// removed and the render fails with "Tệp đầu ra đã tồn tại. Hãy chọn tên
// khác.". Any other failure leaves the part file and gives "Không thể hoàn
// tất tệp đầu ra: {}".
Status move_into_place(const OutputPaths& paths);

}  // namespace clipmora
