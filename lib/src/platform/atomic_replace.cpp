#include "platform/atomic_replace.h"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <system_error>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/pipes.h"
#include "platform/random_uuid.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryExtension = ".tmp";
// An empty temporary file whose writer was killed before its first byte is
// told from one whose writer has not locked it yet by its age.
constexpr std::chrono::seconds kUnwrittenFileAge{60};
// A writer held up for longer than that between creating its file and
// locking it may find its file removed by another writer's sweep; a new
// name is tried then.
constexpr int kCreateAttempts = 3;

Failure step_failure(std::string_view pattern, std::string_view cause) {
  std::string message(pattern);
  const std::size_t placeholder = message.rfind("{}");
  if (placeholder != std::string::npos) message.replace(placeholder, 2, cause);
  return fail(std::move(message));
}

Failure failed(std::string_view pattern, std::string_view cause, FileLock& temporary) {
  temporary.remove_file();
  return step_failure(pattern, cause);
}

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// What the name of every temporary file of `target` begins with; a UUID and
// the extension follow. The document's stem is cut where the whole name
// would pass the longest name the folder takes, so that a document of any
// name the file system accepts has temporary files too, and the sweep of a
// later save recognises them by the same prefix.
std::string temporary_prefix(const fs::path& target) {
  constexpr std::size_t kAroundStem = 2 + kUuidLength + kTemporaryExtension.size();  // the dots, UUID, extension
  return "." + stem_fitting_name(folder_of(target), target.stem().string(), kAroundStem) + ".";
}

bool is_temporary_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(kTemporaryExtension)) return false;
  name.remove_prefix(prefix.size());
  name.remove_suffix(kTemporaryExtension.size());
  return is_uuid(name);
}

// Whether the locked temporary file was left by a writer that is gone. A
// writer creates its file, locks it and only then writes: a file that holds
// bytes had a writer that let go of it, while an empty one may be so new
// that its writer has not locked it yet, unless it is older than any such
// moment.
bool is_abandoned(const FileLock& temporary) {
  struct stat status {};
  if (::fstat(temporary.fd(), &status) != 0) return false;
  if (status.st_size > 0) return true;
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
  return std::chrono::system_clock::now() - changed > kUnwrittenFileAge;
}

// Removes the temporary files beside `target` whose writers are gone: a
// writer holds its file's lock until its file has become the document (whose
// name is never looked at here) or is removed.
void remove_abandoned_temporaries(const fs::path& folder, std::string_view prefix) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (!is_temporary_name(entry->path().filename().native(), prefix)) continue;
    std::error_code kind_error;
    if (entry->symlink_status(kind_error).type() != fs::file_type::regular) continue;
    auto unowned = FileLock::take_if_unowned(entry->path());
    if (unowned && is_abandoned(*unowned)) unowned->remove_file();
  }
}

Result<FileLock> create_temporary(const fs::path& folder, std::string_view prefix, FileAccess access) {
  std::string failure;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = std::string(prefix) + random_uuid_v4() + std::string(kTemporaryExtension);
    auto created = FileLock::create(folder / name, access);
    if (created) return created;
    failure = created.error();
  }
  return fail(std::move(failure));
}

}  // namespace

Status replace_file_atomically(const fs::path& target, std::string_view bytes, const ReplaceMessages& messages,
                               FileAccess access) {
  const fs::path folder = folder_of(target);
  const std::string prefix = temporary_prefix(target);
  remove_abandoned_temporaries(folder, prefix);
  auto temporary = create_temporary(folder, prefix, access);
  if (!temporary) return step_failure(messages.create, temporary.error());
  if (auto written = write_all(temporary->fd(), bytes); !written) {
    return failed(messages.write, written.error(), *temporary);
  }
  if (auto synced = sync_file(temporary->fd()); !synced) return failed(messages.write, synced.error(), *temporary);

  // The lock goes with `temporary` once the rename is done: until then no
  // sweep takes the file, and after it the file bears the document's name.
  std::error_code error;
  fs::rename(temporary->path(), target, error);
  if (error) return failed(messages.rename, error.message(), *temporary);
  if (auto synced = sync_folder(folder); !synced) return step_failure(messages.rename, synced.error());
  return {};
}

}  // namespace clipmora
