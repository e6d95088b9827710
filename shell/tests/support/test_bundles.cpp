/*
 * Writes and inspects small bundle trees on disk for tests. write_bundle builds on write_text, and
 * tree_listing returns a map that tests can compare whole.
 */
#include "support/test_bundles.h"

#include <fstream>
#include <stdexcept>

#include "slots/bundle_folders.h"
#include "testing/file_contents.h"

namespace clipmora::testing {

namespace fs = std::filesystem;

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The stream stays bad after either a failed open or a failed write, so this one check catches
  // both.
  if (!out) throw std::runtime_error("could not write " + path.string());
}

void write_bundle(const fs::path& folder, std::string_view version, std::string_view page) {
  write_text(folder / kBundleIndexPage, page);
  const fs::path engine = folder / kBundleEngineProgram;
  write_text(engine, "#!/bin/sh\n");
  // Owner execute permission makes the engine program runnable, while group and others get read
  // access only.
  fs::permissions(engine, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  fs::create_directories(folder / "engine" / "scripts");
  write_text(folder / "engine" / "sfx" / "whoosh.wav", "RIFF");
  if (!version.empty()) write_text(folder / "bundle.json", "{\"version\":\"" + std::string(version) + "\"}");
}

std::map<std::string, std::string> tree_listing(const fs::path& folder) {
  std::map<std::string, std::string> listing;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    // The link test comes first because is_directory follows links, so a link to a folder would
    // otherwise be listed as a folder.
    if (entry.is_symlink()) {
      listing[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      listing[name] = "folder";
    } else {
      listing[name] = "file " + file_text(entry.path());
    }
  }
  return listing;
}

std::string bundle_page(const fs::path& folder) { return file_text(folder / kBundleIndexPage); }

}  // namespace clipmora::testing
