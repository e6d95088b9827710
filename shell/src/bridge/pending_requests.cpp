/*
 * Answers each request at most once and moves requests out of the shared map under its lock, so
 * their callbacks run only after the lock is released.
 */
#include "bridge/pending_requests.h"

namespace clipmora {

PendingRequest::~PendingRequest() { answer(fail("Động cơ không trả kết quả.")); }

void PendingRequest::answer(Result<JsonValue> outcome) {
  if (!reply_) return;
  // Clearing the callback before calling it makes any later answer, the destructor's included, do
  // nothing.
  auto reply = std::exchange(reply_, nullptr);
  reply(std::move(outcome));
}

std::optional<PendingRequest> take_pending_request(PendingRequests& pending, std::uint64_t id) {
  std::lock_guard lock(pending.mutex);
  auto found = pending.entries.find(id);
  if (found == pending.entries.end()) return std::nullopt;
  // Moved out before the erase; the moved-from entry holds no callback, so destroying it answers
  // nothing.
  std::optional<PendingRequest> taken(std::move(found->second));
  pending.entries.erase(found);
  return taken;
}

std::vector<PendingRequest> take_all_pending_requests(PendingRequests& pending) {
  std::vector<PendingRequest> taken;
  std::lock_guard lock(pending.mutex);
  taken.reserve(pending.entries.size());
  for (auto& [id, request] : pending.entries) taken.push_back(std::move(request));
  pending.entries.clear();
  return taken;
}

void fail_requests(std::vector<PendingRequest>& requests, const std::string& message) {
  for (auto& request : requests) request.answer(fail(message));
}

void fail_pending_requests(PendingRequests& pending, const std::string& message) {
  auto taken = take_all_pending_requests(pending);
  fail_requests(taken, message);
}

}  // namespace clipmora
