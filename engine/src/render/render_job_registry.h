#pragma once

// The render jobs that run, each under the job id the interface chose, with
// the cancel flag its render polls. A cancel request sets the flag; the job
// leaves the registry when its render request ends, whatever its outcome.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/result.h"

namespace clipmora {

// Shared by the registry entry, the render and its FFmpeg runner; false when
// made, set once by a cancel and never reset. Copies share one flag. A wait
// that takes a stop token ends as soon as the flag is set.
class CancelFlag {
 public:
  bool is_set() const { return state_.stop_requested(); }
  void set() const { state_.request_stop(); }
  std::stop_token token() const { return state_.get_token(); }

 private:
  mutable std::stop_source state_;
};

// One stop for a piece of a render's work: set by the job's cancel flag, by
// the end of the request, or by the work itself (request_stop), whichever
// comes first. A wait that takes its token ends at the first of them.
class CancelOrStop {
 public:
  CancelOrStop(const CancelFlag& cancel, std::stop_token request_stop)
      : on_cancel_(cancel.token(), Relay{halt_}), on_request_stop_(std::move(request_stop), Relay{halt_}) {}
  CancelOrStop(const CancelOrStop&) = delete;
  CancelOrStop& operator=(const CancelOrStop&) = delete;

  std::stop_token token() const { return halt_.get_token(); }
  void request_stop() { halt_.request_stop(); }

 private:
  struct Relay {
    std::stop_source halt;
    void operator()() const { halt.request_stop(); }
  };

  std::stop_source halt_;
  std::stop_callback<Relay> on_cancel_;
  std::stop_callback<Relay> on_request_stop_;
};

class RenderJobHandle;

class RenderJobRegistry {
 public:
  // The number of jobs registered and not yet released (activeRenderJobs).
  std::uint64_t active_count() const { return active_count_.load(); }

 private:
  friend class RenderJobHandle;
  friend Result<RenderJobHandle> register_render_job(RenderJobRegistry& registry, std::string job_id);
  friend Status cancel_render_job(RenderJobRegistry& registry, const std::string& job_id);

  std::mutex mutex_;
  std::map<std::string, CancelFlag> jobs_;
  std::atomic<std::uint64_t> active_count_{0};
};

// The registration of one job; dropping it releases the job.
class RenderJobHandle {
 public:
  RenderJobHandle(RenderJobHandle&& other) noexcept;
  RenderJobHandle& operator=(RenderJobHandle&&) = delete;
  RenderJobHandle(const RenderJobHandle&) = delete;
  RenderJobHandle& operator=(const RenderJobHandle&) = delete;
  ~RenderJobHandle();

  const std::string& job_id() const { return job_id_; }
  const CancelFlag& cancel_flag() const { return cancel_flag_; }

 private:
  friend Result<RenderJobHandle> register_render_job(RenderJobRegistry& registry, std::string job_id);
  RenderJobHandle(RenderJobRegistry& registry, std::string job_id, const CancelFlag& flag)
      : registry_(&registry), job_id_(std::move(job_id)), cancel_flag_(flag) {}

  RenderJobRegistry* registry_;
  std::string job_id_;
  CancelFlag cancel_flag_;
};

// Registers a job id: 1 to 100 ASCII letters, digits and "-".
Result<RenderJobHandle> register_render_job(RenderJobRegistry& registry, std::string job_id);

// Sets the cancel flag of a registered job; the job stays registered until
// its render request ends.
Status cancel_render_job(RenderJobRegistry& registry, const std::string& job_id);

}  // namespace clipmora
