/*
 * Builds the commands for external tools. new_tool_command looks for a bare program name in the
 * installed tool folders, in order, and uses the first regular file it finds. When any folders are
 * installed, it also sets the child's PATH from join_tool_search_path. That PATH puts those
 * folders ahead of the entries of the engine's own PATH.
 */
#include "tools/tool_launcher.h"

#include <system_error>

#include "platform/environment.h"

namespace clipmora {

std::string executable_file_name(std::string_view program, std::string_view suffix) {
  // With an empty suffix the loop below would match forever, since every text ends with "", so the
  // name is returned as is.
  if (suffix.empty()) return std::string(program);
  while (program.size() >= suffix.size() && program.substr(program.size() - suffix.size()) == suffix) {
    program.remove_suffix(suffix.size());
  }
  return std::string(program) + std::string(suffix);
}

std::optional<std::string> join_tool_search_path(const std::vector<std::filesystem::path>& tool_folders,
                                                 const std::optional<std::string>& engine_path) {
  std::vector<std::string> entries;
  for (const auto& folder : tool_folders) entries.push_back(folder.string());
  if (engine_path) {
    std::size_t start = 0;
    // Using `<=` also yields the entry after a final ":", and "a::b" yields an empty middle entry;
    // the join drops both.
    while (start <= engine_path->size()) {
      std::size_t end = engine_path->find(':', start);
      if (end == std::string::npos) end = engine_path->size();
      entries.push_back(engine_path->substr(start, end - start));
      start = end + 1;
    }
  }
  std::string joined;
  for (const auto& entry : entries) {
    if (entry.empty()) continue;
    // An entry holding ":" would split into two PATH entries, so the whole result is given up
    // instead.
    if (entry.find(':') != std::string::npos) return std::nullopt;
    if (!joined.empty()) joined.push_back(':');
    joined += entry;
  }
  return joined;
}

ProcessCommand new_tool_command(const std::vector<std::filesystem::path>& folders, std::string_view program) {
  ProcessCommand command;
  command.program = std::string(program);
  // Only a bare name is searched for; a name with either separator is used as given.
  if (program.find_first_of("/\\") == std::string_view::npos) {
    const std::string file_name = executable_file_name(program, kExecutableSuffix);
    for (const auto& folder : folders) {
      std::error_code error;
      if (std::filesystem::is_regular_file(folder / file_name, error)) {
        command.program = (folder / file_name).string();
        break;
      }
    }
  }
  // With no installed folders, path_variable stays unset.
  if (!folders.empty()) command.path_variable = join_tool_search_path(folders, environment_variable("PATH"));
  return command;
}

}  // namespace clipmora
