#include "storage/atomic_replace.h"

#include <system_error>

#include "core/message_format.h"
#include "platform/files.h"
#include "platform/pipes.h"
#include "platform/random_uuid.h"

namespace clipmora {
namespace {

Failure failed(std::string_view pattern, std::string_view cause, const std::filesystem::path& temporary) {
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return fail(fill_message(pattern, {cause}));
}

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  return target.parent_path() / fill_message(".{}.{}.tmp", {target.stem().native(), random_uuid_v4()});
}

}  // namespace

EngineStatus replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                     const ReplaceMessages& messages) {
  const auto temporary = temporary_beside(target);
  auto file = create_new_file(temporary);
  if (!file) return fail(fill_message(messages.create, {file.error()}));
  if (auto written = write_all(file->get(), bytes); !written) return failed(messages.write, written.error(), temporary);
  if (auto synced = sync_file(file->get()); !synced) return failed(messages.write, synced.error(), temporary);
  file->reset();

  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) return failed(messages.rename, error.message(), temporary);
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (auto synced = sync_folder(folder); !synced) return fail(fill_message(messages.rename, {synced.error()}));
  return {};
}

}  // namespace clipmora
