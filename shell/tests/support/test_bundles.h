#pragma once

// Runtime bundles and slot folders made on disk by the slots tests.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace clipmora::testing {

// Writes `text` to `path`, making its folders.
void write_text(const std::filesystem::path& path, std::string_view text);

// A usable bundle in `folder`: ui/index.html holding `page`, an executable
// engine program, and bundle.json with `version` (no bundle.json when the
// version is empty).
void write_bundle(const std::filesystem::path& folder, std::string_view version, std::string_view page);

// Every entry below `folder` by its relative path, links not followed:
// "file <content>", "folder", or "link <target>".
std::map<std::string, std::string> tree_listing(const std::filesystem::path& folder);

// The page a bundle's ui/index.html holds ("" when it has none).
std::string bundle_page(const std::filesystem::path& folder);

}  // namespace clipmora::testing
