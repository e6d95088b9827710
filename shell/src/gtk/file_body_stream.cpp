#include "gtk/file_body_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include "gtk/body_pacing.h"
#include "platform/files.h"

namespace clipmora {

namespace {

// The most a read hands WebKit. WebKit passes each piece it reads on to the
// page's web process as one message, and a message of more than 4 KiB
// travels through a shared memory region made for it alone, which costs both
// processes several system calls and page faults: pieces this small go
// inside their message instead (256 bytes are left for its header), and the
// page takes a body in several times as fast.
constexpr std::size_t kPieceBytes = 4096 - 256;
// A file is read this much at a time on a worker thread, and WebKit's reads
// are then given their pieces from memory.
constexpr std::size_t kReadAheadBytes = std::size_t{256} << 10;

// The stream's state. The worker thread of a read uses only the body, the
// bytes read ahead and that read's own request; everything else belongs to
// the main thread.
struct BodyState {
  SchemeBody body;
  std::uint64_t length = 0;
  std::uint64_t sent = 0;  // bytes WebKit has read so far
  // A file's bytes from `ahead_from` on, read ahead of what WebKit has read.
  std::string ahead;
  std::uint64_t ahead_from = 0;
  std::shared_ptr<BodyPacing> pacing;
  std::shared_ptr<void> held;
  // The read held back until the web process has taken more in: its wait,
  // and how its cancellation is watched.
  GTask* held_read = nullptr;
  std::uint64_t wait = 0;
  GCancellable* held_cancellable = nullptr;
  gulong cancel_handler = 0;
};

// One read: where its bytes go, how many at most, and from where.
struct ReadRequest {
  void* buffer = nullptr;
  std::size_t count = 0;
  std::uint64_t offset = 0;
};

struct ClipmoraFileBodyStream {
  GInputStream parent_instance;
  BodyState* state;
};

struct ClipmoraFileBodyStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(ClipmoraFileBodyStream, clipmora_file_body_stream, G_TYPE_INPUT_STREAM)

BodyState& state_of(gpointer stream) { return *reinterpret_cast<ClipmoraFileBodyStream*>(stream)->state; }

// Copies the request's bytes from those of the body held in memory, which
// start at `from`; false when they do not hold them all.
bool copy_held(const ReadRequest& request, const std::string& held, std::uint64_t from) {
  if (request.offset < from || request.offset + request.count > from + held.size()) return false;
  if (request.count > 0) std::memcpy(request.buffer, held.data() + (request.offset - from), request.count);
  return true;
}

// Reads the file's next bytes ahead, as many as the stream keeps, and hands
// the request its piece of them.
void read_on_worker(GTask* task, gpointer stream, gpointer data, GCancellable*) {
  if (g_task_return_error_if_cancelled(task)) return;
  auto& request = *static_cast<ReadRequest*>(data);
  BodyState& state = state_of(stream);
  state.ahead.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadAheadBytes, state.length - request.offset)));
  state.ahead_from = request.offset;
  auto got = read_file_at(std::get<FileBody>(state.body).file.get(), request.offset, state.ahead.data(),
                          state.ahead.size());
  if (!got) {
    state.ahead.clear();
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", got.error().c_str());
    return;
  }
  state.ahead.resize(*got);
  request.count = std::min(request.count, state.ahead.size());
  copy_held(request, state.ahead, state.ahead_from);
  g_task_return_int(task, static_cast<gssize>(request.count));
}

// Reads the next piece: from memory at once, from the file on a worker
// thread when the bytes read ahead do not hold it. The task is given up here.
void start_read(gpointer stream, GTask* task) {
  BodyState& state = state_of(stream);
  auto& request = *static_cast<ReadRequest*>(g_task_get_task_data(task));
  request.offset = state.sent;
  request.count = static_cast<std::size_t>(
      std::min<std::uint64_t>({request.count, kPieceBytes, state.length - state.sent}));
  // At the end nothing is held any more: the file and its bytes have gone.
  const auto* bytes = std::get_if<std::string>(&state.body);
  if (request.count == 0 ||
      (bytes != nullptr ? copy_held(request, *bytes, 0) : copy_held(request, state.ahead, state.ahead_from))) {
    if (!g_task_return_error_if_cancelled(task)) g_task_return_int(task, static_cast<gssize>(request.count));
  } else {
    g_task_run_in_thread(task, read_on_worker);
  }
  g_object_unref(task);
}

bool must_wait(const BodyState& state) { return state.pacing && state.pacing->must_wait(); }

void release_held(gpointer stream) {
  BodyState& state = state_of(stream);
  if (state.held_read == nullptr) return;
  state.pacing->forget(std::exchange(state.wait, 0));
  if (state.cancel_handler != 0) g_cancellable_disconnect(state.held_cancellable, state.cancel_handler);
  state.cancel_handler = 0;
  state.held_cancellable = nullptr;
  GTask* task = std::exchange(state.held_read, nullptr);
  if (g_task_return_error_if_cancelled(task)) {
    g_object_unref(task);
    return;
  }
  start_read(stream, task);
}

// A held read whose request was cancelled ends as cancelled, from the main
// loop: the cancellation's own callback may not disconnect itself.
void on_held_read_cancelled(GCancellable*, gpointer stream) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer held_stream) -> gboolean {
        release_held(held_stream);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(stream), g_object_unref);
}

// The held read keeps its stream alive until the pacing resumes it.
void hold(gpointer stream, GTask* task, GCancellable* cancellable) {
  BodyState& state = state_of(stream);
  state.held_read = task;
  state.wait = state.pacing->wait([stream] { release_held(stream); });
  if (cancellable != nullptr) {
    state.held_cancellable = cancellable;
    state.cancel_handler = g_cancellable_connect(cancellable, G_CALLBACK(on_held_read_cancelled), stream, nullptr);
  }
}

void read_async(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_set_priority(task, priority);
  g_task_set_task_data(task, new ReadRequest{buffer, count, 0},
                       [](gpointer request) { delete static_cast<ReadRequest*>(request); });
  if (must_wait(state_of(stream))) {
    hold(stream, task, cancellable);
  } else {
    start_read(stream, task);
  }
}

gssize read_finish(GInputStream* stream, GAsyncResult* result, GError** error) {
  const gssize got = g_task_propagate_int(G_TASK(result), error);
  if (got <= 0) return got;
  BodyState& state = state_of(stream);
  state.sent += static_cast<std::uint64_t>(got);
  if (state.pacing) state.pacing->count_sent(static_cast<std::uint64_t>(got));
  // Read whole: the file and the turn go at once, whenever WebKit lets go
  // of the stream.
  if (state.sent == state.length) {
    state.body = std::string();
    state.ahead = std::string();
    state.held.reset();
  }
  return got;
}

void finalize(GObject* object) {
  BodyState& state = state_of(object);
  // A body not read to its end was cancelled, perhaps because its page is
  // leaving: its turn must not go to the page's waiting requests before the
  // shell knows that.
  if (state.held && state.pacing) state.pacing->keep_until_heard(std::move(state.held));
  delete &state;
  G_OBJECT_CLASS(clipmora_file_body_stream_parent_class)->finalize(object);
}

void clipmora_file_body_stream_class_init(ClipmoraFileBodyStreamClass* type) {
  G_OBJECT_CLASS(type)->finalize = finalize;
  G_INPUT_STREAM_CLASS(type)->read_async = read_async;
  G_INPUT_STREAM_CLASS(type)->read_finish = read_finish;
}

void clipmora_file_body_stream_init(ClipmoraFileBodyStream* stream) { stream->state = new BodyState(); }

}  // namespace

GInputStream* new_file_body_stream(SchemeBody body, WebKitWebView* view, std::shared_ptr<void> held) {
  auto* stream = static_cast<ClipmoraFileBodyStream*>(g_object_new(clipmora_file_body_stream_get_type(), nullptr));
  BodyState& state = *stream->state;
  const auto* file = std::get_if<FileBody>(&body);
  state.length = file != nullptr ? file->length : std::get<std::string>(body).size();
  state.body = std::move(body);
  if (view != nullptr) state.pacing = BodyPacing::of(view);
  state.held = std::move(held);
  return G_INPUT_STREAM(stream);
}

}  // namespace clipmora
