#pragma once

// Whether an update is available and of which kind: a hot update installs
// the manifest's runtime bundle into the inactive slot, an installer update
// runs the manifest's shell installer. The check reports the decision to the
// page; the installation makes it again before it installs anything.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.h"
#include "updater/update_manifest.h"

namespace clipmora {

enum class UpdateKind { hot, installer };

// No update, or the kind with a copy of the chosen release (the manifest's
// `bundle` for hot, its `shell` for installer).
struct UpdateDecision {
  struct Chosen {
    UpdateKind kind;
    ReleaseFile release;
  };
  std::optional<Chosen> update;
};

// With B the bundle release's version against `running_version` and S the
// shell release's against the shell's own version (compare_versions):
// B greater: hot, unless the bundle names a minShellVersion greater than the
// shell's own version, which makes it installer (whatever S is); B equal or
// less: installer when S is greater, else none. Equal versions never update,
// an older bundle is never installed, the shell release's own
// minShellVersion is not consulted.
UpdateDecision decide_update(const Manifest& manifest, std::string_view running_version);

// What the page is told: every member present, null where there is no
// value, in this order.
struct UpdateInfo {
  bool available = false;
  std::optional<std::string> kind;  // "hot" or "installer"
  std::string current_version;      // the running bundle's
  std::string shell_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> release_notes;  // "" when the release gives none
  std::optional<std::string> published_at;
  std::optional<std::uint64_t> size_bytes;
};

// {"available":…,"kind":…,"currentVersion":…,"shellVersion":…,
// "latestVersion":…,"releaseNotes":…,"publishedAt":…,"sizeBytes":…}:
// compact, members in this order.
std::string update_info_to_json(const UpdateInfo& info);

// The update check for the bundle running as `running_version`: fetches the
// manifest anew (fetch_manifest: its failures are passed on unchanged,
// never reported as no update) and decides.
Result<UpdateInfo> check_for_update(const UpdateServerSettings& server, std::string_view running_version,
                                    std::stop_token stop);

}  // namespace clipmora
