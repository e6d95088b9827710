#include "bridge/engine_bridge.h"

#include <future>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/message_format.h"
#include "json/json_wire_writer.h"
#include "platform/pipes.h"
#include "platform/standard_streams.h"
#include "platform/system_error_text.h"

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

EngineBridge::EngineBridge(EnginePaths paths, EngineStarter start_engine)
    : paths_(std::move(paths)), start_engine_(std::move(start_engine)), pending_(std::make_shared<PendingRequests>()) {}

EngineBridge::~EngineBridge() {
  std::lock_guard one_stop(stop_mutex_);
  {
    std::scoped_lock lock(queue_mutex_, engine_mutex_);
    begin_stopping();
  }
  finish_stopping();
}

// Holding queue_mutex_.
Status EngineBridge::start_writer() {
  if (writer_.joinable()) return {};
  try {
    writer_ = std::thread([this] { write_queued_lines(); });
  } catch (const std::system_error& error) {
    return fail(fill_message("Không khởi động được động cơ: {}", {system_error_text(error.code().value())}));
  }
  return {};
}

// The writer thread: one line at a time, in the order they were queued,
// until the bridge stops.
void EngineBridge::write_queued_lines() {
  std::unique_lock lock(queue_mutex_);
  for (;;) {
    line_queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    {
      QueuedRequest next(std::move(queue_.front()));
      queue_.pop_front();
      lock.unlock();
      write_request(next);
    }
    lock.lock();
  }
}

// On the writer thread. Answers the request itself when it cannot be sent.
void EngineBridge::write_request(QueuedRequest& next) {
  if (auto registered = register_with_running_engine(next.id, next.request); !registered) {
    return next.request.answer(registered.failure());
  }
  // The write waits as long as the engine's input is full; a stop kills the
  // engine, which ends it.
  if (auto written = write_all(process_->child.standard_input().get(), next.line); !written) {
    // A shutdown that killed the engine under this write has answered the
    // request already. Otherwise it is answered once its engine is gone.
    auto unsent = take_pending_request(*pending_, next.id);
    stop_held_engine();
    if (unsent) unsent->answer(fail(fill_message("Không gửi được lệnh tới động cơ: {}", {written.error()})));
  }
}

// On the writer thread.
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
  if (stopping_) return fail(std::string(kShuttingDownText));
  if (!process_) {
    auto started = start_engine_(paths_, pending_);
    if (!started) return started.failure();
    process_.emplace(std::move(started).value());
  }
  // Registered under the engine's lock, so a shutdown either takes it with
  // the others or has begun and it is refused above; and only while the
  // engine's output lasts, so its reader either fails it with the others or
  // it is refused here.
  if (!add_request_unless_output_ended(*pending_, *process_->reader, id, request)) {
    return fail(std::string(kEngineStoppedText));
  }
  return {};
}

// On the writer thread, or once it has ended.
void EngineBridge::stop_held_engine() {
  std::unique_lock lock(engine_mutex_);
  auto engine = take_engine(process_);
  lock.unlock();
  if (engine) stop_engine_process(std::move(*engine));
}

// Holding queue_mutex_ and engine_mutex_. The engine is killed at once: a
// line waiting for room in the input of an engine that reads nothing then
// fails instead of holding the writer for good.
void EngineBridge::begin_stopping() {
  stopping_ = true;
  if (process_) process_->child.kill();
}

// Holding no lock, after begin_stopping: waits for the writer to end, then
// stops the engine.
void EngineBridge::finish_stopping() {
  std::thread writer;
  {
    std::lock_guard lock(queue_mutex_);
    writer = std::move(writer_);
  }
  line_queued_.notify_all();
  if (writer.joinable()) writer.join();
  stop_held_engine();
}

std::shared_ptr<EngineBridge> new_engine_bridge(EnginePaths paths, EngineStarter start_engine) {
  ignore_broken_pipe_signal();
  return std::make_shared<EngineBridge>(std::move(paths), std::move(start_engine));
}

void request_engine(EngineBridge& bridge, std::string method, JsonValue params, std::optional<Channel> events,
                    ReplyCallback reply) {
  const std::uint64_t id = bridge.next_id_.fetch_add(1);
  PendingRequest request(std::move(reply), std::move(events));
  std::string line = request_line(id, std::move(method), std::move(params));

  // A failure is answered once the lock is released.
  Status queued;
  {
    std::lock_guard lock(bridge.queue_mutex_);
    if (bridge.stopping_) {
      queued = fail(std::string(kShuttingDownText));
    } else if (queued = bridge.start_writer(); queued) {
      bridge.queue_.push_back({id, std::move(line), std::move(request)});
    }
  }
  if (!queued) return request.answer(queued.failure());
  bridge.line_queued_.notify_one();
}

Result<JsonValue> request_engine_and_wait(EngineBridge& bridge, std::string method, JsonValue params) {
  auto outcome = std::make_shared<std::promise<Result<JsonValue>>>();
  auto answered = outcome->get_future();
  request_engine(bridge, std::move(method), std::move(params), std::nullopt,
                 [outcome](Result<JsonValue> result) { outcome->set_value(std::move(result)); });
  return answered.get();
}

void shutdown_engine(EngineBridge& bridge) {
  std::lock_guard one_stop(bridge.stop_mutex_);
  std::deque<EngineBridge::QueuedRequest> unsent;
  std::vector<PendingRequest> waiting;
  {
    std::scoped_lock lock(bridge.queue_mutex_, bridge.engine_mutex_);
    // Taken before the engine is killed: they learn that the shell is
    // closing, not that the engine stopped and will start again.
    unsent.swap(bridge.queue_);
    waiting = take_all_pending_requests(*bridge.pending_);
    bridge.begin_stopping();
  }
  const std::string message(kShuttingDownText);
  fail_requests(waiting, message);
  for (auto& queued : unsent) queued.request.answer(fail(message));
  bridge.finish_stopping();
}

}  // namespace clipmora
