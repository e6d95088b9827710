#pragma once

// The per-video working folders of a project: `videos/<folder>` inside the
// project folder, one per source video, named after the video's file name
// and the start of its id.

#include <filesystem>
#include <string>
#include <string_view>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "formats/media_source.h"

namespace clipmora {

// The project's `videos` folder, created with the project's folders when
// missing. Fails like ensure_project_folders, or with
// "Không tạo được thư mục video của dự án: {}".
Result<std::filesystem::path> project_videos_directory(const EngineDirectories& directories,
                                                             std::string_view project_id);

// "<stem>-<id8>": the stem of the source's `name` (its last component, either
// separator, without its last extension; "video" when it has none), with
// control characters and `<>:"/\|?*` made "-", cut to 60 characters, trimmed
// of white space and then of final dots ("video" when nothing is left),
// followed by "-" and the first 8 characters of its `id`. The id's characters
// go through the same mapping and a "." becomes "-" too, so the name is
// always one component inside `videos`, whatever the id holds.
std::string video_folder_name(const MediaSource& source);

// The video's working folder, created when missing. Fails like
// project_videos_directory, or with "Không tạo được thư mục của video {}: {}"
// (the source's name, the cause).
Result<std::filesystem::path> ensure_video_folder(const EngineDirectories& directories,
                                                        std::string_view project_id, const MediaSource& source);

}  // namespace clipmora
