#include "platform/atomic_replace.h"

#include <system_error>

#include "core/message_format.h"
#include "platform/files.h"
#include "platform/pipes.h"
#include "platform/random_uuid.h"

namespace clipmora {
namespace {

Failure step_failure(std::string_view pattern, std::string_view cause) {
  std::string message(pattern);
  const std::size_t placeholder = message.rfind("{}");
  if (placeholder != std::string::npos) message.replace(placeholder, 2, cause);
  return fail(std::move(message));
}

Failure failed(std::string_view pattern, std::string_view cause, const std::filesystem::path& temporary) {
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return step_failure(pattern, cause);
}

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  return target.parent_path() / fill_message(".{}.{}.tmp", {target.stem().native(), random_uuid_v4()});
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                     const ReplaceMessages& messages, FileAccess access) {
  const auto temporary = temporary_beside(target);
  auto file = create_new_file(temporary, access);
  if (!file) return step_failure(messages.create, file.error());
  if (auto written = write_all(file->get(), bytes); !written) return failed(messages.write, written.error(), temporary);
  if (auto synced = sync_file(file->get()); !synced) return failed(messages.write, synced.error(), temporary);
  file->reset();

  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) return failed(messages.rename, error.message(), temporary);
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (auto synced = sync_folder(folder); !synced) return step_failure(messages.rename, synced.error());
  return {};
}

}  // namespace clipmora
