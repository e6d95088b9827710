#pragma once

// The transcript corrections that run, each under the task id the interface
// chose, and the control through which other requests pause, resume or
// cancel one. A run obeys a pause at its checkpoints; a cancel also ends a
// model call in flight at once (its stop token is requested). Stopped is
// final. A task id leaves the registry when its correction request ends,
// whatever the outcome.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.h"

namespace clipmora {

// The failure of a run that was cancelled.
inline constexpr std::string_view kCorrectionStoppedMessage = "Đã dừng lượt sửa lỗi lời thoại.";

enum class CorrectionState : std::uint8_t { running = 0, paused = 1, stopped = 2 };

// The state of one run, shared by the registry entry, the run and the
// control requests that reach it.
class CorrectionTaskControl {
 public:
  CorrectionState state() const { return static_cast<CorrectionState>(state_.load()); }

  // Running to paused; the run notices it at its next checkpoint.
  Status pause();
  // Paused to running, waking the run.
  Status resume();
  // Stopped, whatever the state was; wakes the run and ends its call in flight.
  void cancel();

  // Requested once the run is cancelled: ties a model call to the run.
  std::stop_token stop_token() const { return stopped_.get_token(); }

  // The checkpoint of the run: returns at once while running, fails with
  // "Đã dừng lượt sửa lỗi lời thoại." when stopped, and waits while paused.
  Status wait_if_paused();

 private:
  // Wakes one waiter; with nobody waiting, the wake-up is kept as a single
  // permit for the next wait.
  void notify();

  std::atomic<std::uint8_t> state_{static_cast<std::uint8_t>(CorrectionState::running)};
  std::mutex mutex_;
  std::condition_variable woken_;
  bool permit_ = false;
  std::stop_source stopped_;
};

class CorrectionTaskRegistration;

class CorrectionTaskRegistry {
 private:
  friend class CorrectionTaskRegistration;
  friend Result<CorrectionTaskRegistration> register_correction_task(CorrectionTaskRegistry& registry,
                                                                           std::string_view task_id);
  friend Result<std::shared_ptr<CorrectionTaskControl>> find_correction_task(CorrectionTaskRegistry& registry,
                                                                                  std::string_view task_id);

  std::mutex mutex_;  // held only to look up, insert or remove an entry
  std::map<std::string, std::shared_ptr<CorrectionTaskControl>, std::less<>> tasks_;
};

// A running correction's hold on its task id; dropping it removes the id.
class CorrectionTaskRegistration {
 public:
  CorrectionTaskRegistration(CorrectionTaskRegistration&& other) noexcept;
  CorrectionTaskRegistration& operator=(CorrectionTaskRegistration&&) = delete;
  CorrectionTaskRegistration(const CorrectionTaskRegistration&) = delete;
  CorrectionTaskRegistration& operator=(const CorrectionTaskRegistration&) = delete;
  ~CorrectionTaskRegistration();

  const std::string& task_id() const { return task_id_; }
  CorrectionTaskControl& control() const { return *control_; }

 private:
  friend Result<CorrectionTaskRegistration> register_correction_task(CorrectionTaskRegistry& registry,
                                                                           std::string_view task_id);
  CorrectionTaskRegistration(CorrectionTaskRegistry& registry, std::string task_id,
                             std::shared_ptr<CorrectionTaskControl> control)
      : registry_(&registry), task_id_(std::move(task_id)), control_(std::move(control)) {}

  CorrectionTaskRegistry* registry_;
  std::string task_id_;
  std::shared_ptr<CorrectionTaskControl> control_;
};

// 1 to 100 ASCII letters, digits, "_" and "-"; else "Mã công việc sửa lời
// không hợp lệ.".
Status validate_task_id(std::string_view task_id);

// Registers the id of a starting correction, in state running. Fails for a
// malformed id, or with "Mã công việc sửa lời đang được sử dụng.".
Result<CorrectionTaskRegistration> register_correction_task(CorrectionTaskRegistry& registry,
                                                                  std::string_view task_id);

// The control of a registered id. Fails for a malformed id, or with "Không
// tìm thấy công việc sửa lời đang chạy.".
Result<std::shared_ptr<CorrectionTaskControl>> find_correction_task(CorrectionTaskRegistry& registry,
                                                                         std::string_view task_id);

// The work of the three control methods: find the task, then change its
// state (outside the registry's lock).
Status pause_correction_task(CorrectionTaskRegistry& registry, std::string_view task_id);
Status resume_correction_task(CorrectionTaskRegistry& registry, std::string_view task_id);
Status cancel_correction_task(CorrectionTaskRegistry& registry, std::string_view task_id);

}  // namespace clipmora
