#pragma once

// Runtime bundle folders: what makes a folder a usable bundle, and copying a
// bundle whole into a slot. The copies run only while nothing else of the
// shell uses the target (the setup hook before any page is shown, the
// updater on the inactive slot).

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace clipmora {

// A bundle's entry page and engine program, below its folder.
inline constexpr std::string_view kBundleIndexPage = "ui/index.html";
inline constexpr std::string_view kBundleEngineProgram = "engine/clipmora-engine";

// Succeeds when `<bundle>/ui/index.html` and then
// `<bundle>/engine/clipmora-engine` are regular files (links followed). At
// the first that is not, fails with the invalid-bundle text
// "Gói chạy không hợp lệ: thiếu <that file's path>".
Status validate_bundle_directory(const std::filesystem::path& bundle);

// Makes `target` an exact copy of the tree `source`: whatever stands at
// `target` (a link itself, not what it points to) is removed, the folder is
// made with its parents, then copy_directory_tree fills it. Fails with the
// operating system's text; nothing is undone, so a failed copy leaves the
// target partly filled (or empty, when the source cannot be listed).
Status replace_directory(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies the entries of `source` into the empty folder `target`: folders by
// the same steps, files with their content and permission bits (so a program
// stays executable). A symbolic link is copied as a link with the same target
// text and is never followed, so nothing outside the source tree is read or
// copied. A name already taken in the target fails the copy ("File exists")
// rather than being written through, and so do other kinds of entries
// (pipes, devices, sockets). The first failure ends the copy with the
// operating system's text; what was copied stays.
Status copy_directory_tree(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace clipmora
