#pragma once

// The one launcher of external tools (ffmpeg, ffprobe, the file manager): a
// tool installed by the engine is preferred to one on the system's path, and
// the child finds the installed tool folders first on its PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace clipmora {

// Programs on this platform carry no file-name suffix.
inline constexpr std::string_view kExecutableSuffix = "";

// The file name looked for in the tool folders: with a suffix, every
// trailing copy of it is removed and one is appended ("ffmpeg" and
// "ffmpeg.exe.exe" give "ffmpeg.exe" for ".exe"); without one, the name.
std::string executable_file_name(std::string_view program, std::string_view suffix);

// The child's PATH: the tool folders, then the entries of the engine's PATH
// (`engine_path`, absent or not). Empty entries are dropped, since an empty
// entry would search the working folder. Nothing when an entry holds the
// separator ":", in which case the child keeps the engine's PATH.
std::optional<std::string> join_tool_search_path(const std::vector<std::filesystem::path>& tool_folders,
                                                 const std::optional<std::string>& engine_path);

// A command for the program, not yet started: found in the first of the
// installed tool folders that holds it as a regular file, else left to the
// system's program search; no arguments; standard streams on the null
// device; PATH set as above when tools are installed. Never fails.
ProcessCommand new_tool_command(const std::vector<std::filesystem::path>& tool_folders, std::string_view program);

}  // namespace clipmora
