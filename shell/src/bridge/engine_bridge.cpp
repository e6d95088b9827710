#include "bridge/engine_bridge.h"

#include <future>
#include <string_view>
#include <utility>
#include <vector>

#include "core/message_format.h"
#include "json/json_wire_writer.h"
#include "platform/pipes.h"
#include "platform/standard_streams.h"

namespace clipmora {
namespace {

constexpr std::string_view kShuttingDownText = "Ứng dụng đang tắt.";

std::string request_line(std::uint64_t id, std::string method, JsonValue params) {
  JsonValue request = JsonValue::object();
  request["id"] = id;
  request["method"] = std::move(method);
  request["params"] = std::move(params);
  std::string line = write_wire_json(request);
  line.push_back('\n');
  return line;
}

// Takes the engine out of its slot, leaving the slot empty.
std::optional<EngineProcess> take_engine(std::optional<EngineProcess>& slot) {
  std::optional<EngineProcess> taken;
  if (slot) taken.emplace(std::move(*slot));
  slot.reset();
  return taken;
}

}  // namespace

EngineBridge::EngineBridge(EnginePaths paths)
    : paths_(std::move(paths)), pending_(std::make_shared<PendingRequests>()) {}

EngineBridge::~EngineBridge() {
  std::lock_guard lock(write_mutex_);
  stop_held_engine();
}

// Holding write_mutex_.
Status EngineBridge::register_with_running_engine(std::uint64_t id, PendingRequest& request) {
  bool ended;
  {
    std::lock_guard lock(engine_mutex_);
    ended = process_ && engine_has_ended(*process_);
  }
  // Stopping it waits for its reader, whose failing of the requests
  // waiting on the lost engine cannot then reach the requests of the next.
  if (ended) stop_held_engine();

  std::lock_guard lock(engine_mutex_);
  if (shutting_down_) return fail(std::string(kShuttingDownText));
  if (!process_) {
    auto started = start_engine_process(paths_, pending_);
    if (!started) return started.failure();
    process_.emplace(std::move(started).value());
  }
  // Registered while the engine is known to answer: a reader that ends
  // from now on fails this request with the others, and so does a shutdown.
  add_pending_request(*pending_, id, std::move(request));
  return {};
}

// Holding write_mutex_.
void EngineBridge::stop_held_engine() {
  std::unique_lock lock(engine_mutex_);
  auto engine = take_engine(process_);
  lock.unlock();
  if (engine) stop_engine_process(std::move(*engine));
}

std::shared_ptr<EngineBridge> new_engine_bridge(EnginePaths paths) {
  ignore_broken_pipe_signal();
  return std::make_shared<EngineBridge>(std::move(paths));
}

void request_engine(EngineBridge& bridge, std::string method, JsonValue params, std::optional<Channel> events,
                    ReplyCallback reply) {
  const std::uint64_t id = bridge.next_id_.fetch_add(1);
  const std::string line = request_line(id, std::move(method), std::move(params));
  PendingRequest request(std::move(reply), std::move(events));

  // Failures are answered once no lock is held.
  std::optional<Failure> failure;
  std::optional<PendingRequest> unsent;
  {
    std::lock_guard lock(bridge.write_mutex_);
    if (auto registered = bridge.register_with_running_engine(id, request); !registered) {
      failure = registered.failure();
    } else if (auto written = write_all(bridge.process_->child.standard_input().get(), line); !written) {
      // A shutdown that killed the engine under this write has answered
      // the request already.
      failure = fail(fill_message("Không gửi được lệnh tới động cơ: {}", {written.error()}));
      if (auto taken = take_pending_request(*bridge.pending_, id)) unsent.emplace(std::move(*taken));
      bridge.stop_held_engine();
    }
  }
  if (!failure) return;
  if (unsent) unsent->answer(*failure);
  request.answer(*failure);  // nothing when it was handed to the pending map
}

Result<JsonValue> request_engine_and_wait(EngineBridge& bridge, std::string method, JsonValue params) {
  auto outcome = std::make_shared<std::promise<Result<JsonValue>>>();
  auto answered = outcome->get_future();
  request_engine(bridge, std::move(method), std::move(params), std::nullopt,
                 [outcome](Result<JsonValue> result) { outcome->set_value(std::move(result)); });
  return answered.get();
}

void shutdown_engine(EngineBridge& bridge) {
  std::vector<PendingRequest> waiting;
  {
    std::lock_guard lock(bridge.engine_mutex_);
    bridge.shutting_down_ = true;
    // Taken before the engine is killed: they learn that the shell is
    // closing, not that the engine stopped and will start again.
    waiting = take_all_pending_requests(*bridge.pending_);
    // Killed before the write lock is taken: a line waiting for room in the
    // input of an engine that reads nothing then fails at once instead of
    // holding that lock for good.
    if (bridge.process_) bridge.process_->child.kill();
  }
  fail_requests(waiting, std::string(kShuttingDownText));
  std::lock_guard lock(bridge.write_mutex_);
  bridge.stop_held_engine();
}

}  // namespace clipmora
