/*
 * Decides between a hot update, an installer update or none by comparing the manifest's bundle and
 * shell releases with the running bundle and the shell's own version, and turns the result into
 * the JSON the page receives. check_for_update fetches the manifest, passes it to decide_update
 * and copies the chosen release's version, notes, publication time and size into an UpdateInfo,
 * which update_info_to_json then writes. The bundle comparison is made first, so a newer bundle
 * settles the kind even when the shell release is also newer.
 */
#include "updater/update_decision.h"

#include <nlohmann/json.hpp>

#include "json/json_nullable.h"
#include "slots/versions.h"

namespace clipmora {
namespace {

// A bundle without minShellVersion never needs a newer shell. With one, for example "2.0.0"
// against a shell of "1.4.0", compare_versions is positive and the hot update turns into an
// installer update.
bool needs_newer_shell(const ReleaseFile& bundle) {
  return bundle.min_shell_version && compare_versions(*bundle.min_shell_version, kShellVersion) > 0;
}

}  // namespace

UpdateDecision decide_update(const Manifest& manifest, std::string_view running_version) {
  const auto bundle_order = compare_versions(manifest.bundle.version, running_version);
  const auto shell_order = compare_versions(manifest.shell.version, kShellVersion);
  if (bundle_order > 0) {
    // The installer offered here is the manifest's shell release, whatever its own version
    // compares to.
    if (needs_newer_shell(manifest.bundle)) return {UpdateDecision::Chosen{UpdateKind::installer, manifest.shell}};
    return {UpdateDecision::Chosen{UpdateKind::hot, manifest.bundle}};
  }
  // Reached only when the bundle is equal or older, so an older bundle is never offered.
  if (shell_order > 0) return {UpdateDecision::Chosen{UpdateKind::installer, manifest.shell}};
  return {};
}

std::string update_info_to_json(const UpdateInfo& info) {
  nlohmann::ordered_json object;
  object["available"] = info.available;
  // nullable_json writes null for an empty optional, so every key is present even when there is no
  // update.
  object["kind"] = nullable_json(info.kind);
  object["currentVersion"] = info.current_version;
  object["shellVersion"] = info.shell_version;
  object["latestVersion"] = nullable_json(info.latest_version);
  object["releaseNotes"] = nullable_json(info.release_notes);
  object["publishedAt"] = nullable_json(info.published_at);
  object["sizeBytes"] = nullable_json(info.size_bytes);
  // The texts come from records read as UTF-8; a stray byte would be
  // replaced rather than fail the answer.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<UpdateInfo> check_for_update(const UpdateServerSettings& server, std::string_view running_version,
                                    std::stop_token stop) {
  UpdateInfo info;
  // The running and shell versions are filled in before the fetch, so they reach the page even
  // when no update is chosen.
  info.current_version = std::string(running_version);
  info.shell_version = std::string(kShellVersion);
  auto manifest = fetch_manifest(server, std::move(stop));
  if (!manifest) return manifest.failure();
  const UpdateDecision decision = decide_update(*manifest, running_version);
  // Without a decision, `available` stays false and the optional members stay empty, which the
  // JSON writes as null.
  if (decision.update) {
    const ReleaseFile& release = decision.update->release;
    info.available = true;
    info.kind = decision.update->kind == UpdateKind::hot ? "hot" : "installer";
    info.latest_version = release.version;
    info.release_notes = release.notes;
    info.published_at = release.published_at;
    info.size_bytes = release.size;
  }
  return info;
}

}  // namespace clipmora
