/*
 * Lets a running correction be paused, resumed or cancelled by its task id.
 * register_correction_task puts a shared CorrectionTaskControl in the registry under a new id and
 * returns a registration whose destructor removes it. The pause, resume and cancel functions look
 * the id up and change the control's atomic state. wait_if_paused blocks its caller while the
 * state is paused. Stopped is final, because pause and resume only move between running and
 * paused.
 */
#include "ai/correction_tasks.h"

#include <utility>

namespace clipmora {
namespace {

constexpr std::size_t kMaxTaskIdLength = 100;

bool is_task_id_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

constexpr std::uint8_t value_of(CorrectionState state) { return static_cast<std::uint8_t>(state); }

}  // namespace

Status CorrectionTaskControl::pause() {
  std::uint8_t seen = value_of(CorrectionState::running);
  // On failure compare_exchange_strong writes the current state into seen, and that value picks
  // the message: already paused, or stopped.
  if (state_.compare_exchange_strong(seen, value_of(CorrectionState::paused))) return {};
  if (seen == value_of(CorrectionState::paused)) return fail("Lượt sửa lời đã tạm dừng.");
  return fail(std::string(kCorrectionStoppedMessage));
}

Status CorrectionTaskControl::resume() {
  std::uint8_t seen = value_of(CorrectionState::paused);
  if (state_.compare_exchange_strong(seen, value_of(CorrectionState::running))) {
    // The waiter is woken only after the state is running, so its next look at the state sees it.
    notify();
    return {};
  }
  if (seen == value_of(CorrectionState::running)) return fail("Lượt sửa lời đang chạy.");
  return fail(std::string(kCorrectionStoppedMessage));
}

void CorrectionTaskControl::cancel() {
  // Sets stopped from any state, then wakes a paused waiter and requests stop on stopped_.
  state_.exchange(value_of(CorrectionState::stopped));
  notify();
  stopped_.request_stop();
}

void CorrectionTaskControl::notify() {
  {
    std::lock_guard lock(mutex_);
    // The permit is set under the mutex, so a waiter that saw paused just before cannot miss this
    // wake-up.
    permit_ = true;
  }
  woken_.notify_one();
}

Status CorrectionTaskControl::wait_if_paused() {
  for (;;) {
    switch (state()) {
      case CorrectionState::running:
        return {};
      case CorrectionState::stopped:
        return fail(std::string(kCorrectionStoppedMessage));
      case CorrectionState::paused: {
        // A permit left by an earlier wake-up only costs one more look at
        // the state.
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [this] { return permit_; });
        permit_ = false;
        break;
      }
    }
  }
}

// The moved-from registration gets a null registry, so only the new one erases the id.
CorrectionTaskRegistration::CorrectionTaskRegistration(CorrectionTaskRegistration&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      task_id_(std::move(other.task_id_)),
      control_(std::move(other.control_)) {}

CorrectionTaskRegistration::~CorrectionTaskRegistration() {
  if (registry_ == nullptr) return;
  std::lock_guard lock(registry_->mutex_);
  // Erasing frees the id for a later registration. A control already returned by
  // find_correction_task lives on through its shared pointer.
  registry_->tasks_.erase(task_id_);
}

Status validate_task_id(std::string_view task_id) {
  // Accepts 1 to 100 characters from letters, digits, '_' and '-'. For example "run-42" passes,
  // while "run 42" and "" fail.
  bool valid = !task_id.empty() && task_id.size() <= kMaxTaskIdLength;
  for (const char c : task_id) valid = valid && is_task_id_character(static_cast<unsigned char>(c));
  if (!valid) return fail("Mã công việc sửa lời không hợp lệ.");
  return {};
}

Result<CorrectionTaskRegistration> register_correction_task(CorrectionTaskRegistry& registry,
                                                                  std::string_view task_id) {
  if (auto valid = validate_task_id(task_id); !valid) return valid.failure();
  auto control = std::make_shared<CorrectionTaskControl>();
  std::lock_guard lock(registry.mutex_);
  // A duplicate id fails, and the new control is discarded with the returned failure.
  if (!registry.tasks_.emplace(std::string(task_id), control).second) {
    return fail("Mã công việc sửa lời đang được sử dụng.");
  }
  return CorrectionTaskRegistration(registry, std::string(task_id), std::move(control));
}

Result<std::shared_ptr<CorrectionTaskControl>> find_correction_task(CorrectionTaskRegistry& registry,
                                                                         std::string_view task_id) {
  if (auto valid = validate_task_id(task_id); !valid) return valid.failure();
  std::lock_guard lock(registry.mutex_);
  const auto found = registry.tasks_.find(task_id);
  if (found == registry.tasks_.end()) return fail("Không tìm thấy công việc sửa lời đang chạy.");
  return found->second;
}

Status pause_correction_task(CorrectionTaskRegistry& registry, std::string_view task_id) {
  auto control = find_correction_task(registry, task_id);
  if (!control) return control.failure();
  return (*control)->pause();
}

Status resume_correction_task(CorrectionTaskRegistry& registry, std::string_view task_id) {
  auto control = find_correction_task(registry, task_id);
  if (!control) return control.failure();
  return (*control)->resume();
}

Status cancel_correction_task(CorrectionTaskRegistry& registry, std::string_view task_id) {
  auto control = find_correction_task(registry, task_id);
  if (!control) return control.failure();
  (*control)->cancel();
  return {};
}

}  // namespace clipmora
