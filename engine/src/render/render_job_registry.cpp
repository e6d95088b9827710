/*
 * Tracks running render jobs by id in a mutex-guarded map of cancel flags. register_render_job
 * adds an entry and returns a move-only handle whose destruction erases it, and cancel_render_job
 * sets the flag that the handle's copy shares.
 */
#include "render/render_job_registry.h"

namespace clipmora {
namespace {

// Accepts 1 to 100 bytes, each an ASCII letter, digit or hyphen: "job-7" passes, while "job_7" and
// "" fail.
bool is_valid_job_id(const std::string& id) {
  if (id.empty() || id.size() > 100) return false;
  for (unsigned char c : id) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

// The moved-from handle keeps a null registry, so its destructor skips both the erase and the
// count.
RenderJobHandle::RenderJobHandle(RenderJobHandle&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      job_id_(std::move(other.job_id_)),
      cancel_flag_(other.cancel_flag_) {}

RenderJobHandle::~RenderJobHandle() {
  if (registry_ == nullptr) return;
  {
    std::lock_guard lock(registry_->mutex_);
    registry_->jobs_.erase(job_id_);
  }
  // The count drops only after the entry is gone, outside the lock.
  registry_->active_count_.fetch_sub(1);
}

Result<RenderJobHandle> register_render_job(RenderJobRegistry& registry, std::string job_id) {
  if (!is_valid_job_id(job_id)) return fail("Mã công việc dựng không hợp lệ.");
  CancelFlag flag;
  std::lock_guard lock(registry.mutex_);
  // A duplicate id fails under the lock, and the count rises only for a new entry.
  if (!registry.jobs_.emplace(job_id, flag).second) return fail("Mã công việc dựng đang được sử dụng.");
  registry.active_count_.fetch_add(1);
  return RenderJobHandle(registry, std::move(job_id), flag);
}

Status cancel_render_job(RenderJobRegistry& registry, const std::string& job_id) {
  std::lock_guard lock(registry.mutex_);
  auto job = registry.jobs_.find(job_id);
  if (job == registry.jobs_.end()) return fail("Không tìm thấy công việc dựng đang chạy.");
  job->second.set();
  return {};
}

}  // namespace clipmora
