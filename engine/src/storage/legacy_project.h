#pragma once

// Projects of the older layout: a single file `projects/<id>.json` beside
// the project folders. Such a file moves to `projects/<id>/project.json` the
// first time a load or a listing meets it; once that file exists, the old one
// is left alone.

#include <filesystem>
#include <optional>
#include <string>

namespace clipmora {

// Moves `legacy_file` (lying in `projects_folder`) into the folder named by
// its stem, when the stem is a project id and that folder has no
// project.json yet. A project.json that appears meanwhile (a concurrent
// save) is never replaced. Answers the operating system's error text when a
// needed step failed.
std::optional<std::string> locate_project_file(const std::filesystem::path& projects_folder,
                                               const std::filesystem::path& legacy_file);

}  // namespace clipmora
