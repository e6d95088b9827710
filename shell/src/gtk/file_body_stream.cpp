#include "gtk/file_body_stream.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/files.h"

namespace clipmora {

namespace {

// Bytes passed on to the web process that it may not have taken in yet: a
// web process that takes in a few MB a second (an image's bytes cost it far
// more than reading them costs the shell) answers a message queued behind
// them within a fraction of a second.
constexpr std::uint64_t kBytesInFlight = std::uint64_t{1} << 20;
// A marker follows every this many bytes, so that what the web process has
// taken in is known closely enough to keep it busy.
constexpr std::uint64_t kMarkerSpacing = std::uint64_t{128} << 10;
// The markers run in a script world of their own, apart from the page's.
constexpr char kMarkerWorld[] = "clipmora-body-pacing";

// The stream's state. The worker thread of a read uses only the file and
// that read's own request; everything else belongs to the main thread.
struct BodyState {
  UniqueFd file;
  std::uint64_t length = 0;
  std::uint64_t sent = 0;    // bytes WebKit has read so far
  std::uint64_t marked = 0;  // where the last marker was sent
  std::uint64_t taken = 0;   // bytes the web process had taken in by the last marker it answered
  GWeakRef view;
  // The read held back until the web process has taken more in, and how its
  // cancellation is watched.
  GTask* held = nullptr;
  GCancellable* held_cancellable = nullptr;
  gulong cancel_handler = 0;
};

// A marker on its way: the stream it paces and the bytes sent before it.
struct Marker {
  gpointer stream;
  std::uint64_t sent;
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

void read_on_worker(GTask* task, gpointer stream, gpointer data, GCancellable*) {
  if (g_task_return_error_if_cancelled(task)) return;
  const auto& request = *static_cast<ReadRequest*>(data);
  auto got = read_file_at(state_of(stream).file.get(), request.offset, static_cast<char*>(request.buffer),
                          request.count);
  if (!got) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", got.error().c_str());
    return;
  }
  g_task_return_int(task, static_cast<gssize>(*got));
}

// Reads the next bytes on a worker thread; the task is given up here.
void start_read(gpointer stream, GTask* task) {
  BodyState& state = state_of(stream);
  auto& request = *static_cast<ReadRequest*>(g_task_get_task_data(task));
  request.offset = state.sent;
  request.count = static_cast<std::size_t>(std::min<std::uint64_t>(request.count, state.length - state.sent));
  g_task_run_in_thread(task, read_on_worker);
  g_object_unref(task);
}

// True while the web process has more than the limit yet to take in.
bool must_wait(BodyState& state) {
  if (state.sent - state.taken < kBytesInFlight) return false;
  gpointer view = g_weak_ref_get(&state.view);
  if (view == nullptr) return false;
  g_object_unref(view);
  return true;
}

void send_marker(gpointer stream);

void release_held(gpointer stream) {
  BodyState& state = state_of(stream);
  if (state.held == nullptr) return;
  if (state.cancel_handler != 0) g_cancellable_disconnect(state.held_cancellable, state.cancel_handler);
  state.cancel_handler = 0;
  state.held_cancellable = nullptr;
  GTask* task = std::exchange(state.held, nullptr);
  if (g_task_return_error_if_cancelled(task)) {
    g_object_unref(task);
    return;
  }
  start_read(stream, task);
}

void on_marker_answered(GObject* view, GAsyncResult* result, gpointer data) {
  auto* marker = static_cast<Marker*>(data);
  gpointer stream = marker->stream;
  // A failed marker (the page gone, its process ended) counts as taken in:
  // nothing is left to wait for.
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  g_clear_error(&error);
  BodyState& state = state_of(stream);
  state.taken = std::max(state.taken, marker->sent);
  delete marker;
  if (!must_wait(state)) release_held(stream);
  g_object_unref(stream);
}

void send_marker(gpointer stream) {
  BodyState& state = state_of(stream);
  state.marked = state.sent;
  gpointer view = g_weak_ref_get(&state.view);
  if (view == nullptr) return;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), "0", 1, kMarkerWorld, nullptr, nullptr,
                                      on_marker_answered, new Marker{g_object_ref(stream), state.sent});
  g_object_unref(view);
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

void hold(gpointer stream, GTask* task, GCancellable* cancellable) {
  BodyState& state = state_of(stream);
  state.held = task;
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
  if (state.sent - state.marked >= kMarkerSpacing) send_marker(stream);
  return got;
}

void finalize(GObject* object) {
  BodyState* state = &state_of(object);
  g_weak_ref_clear(&state->view);
  delete state;
  G_OBJECT_CLASS(clipmora_file_body_stream_parent_class)->finalize(object);
}

void clipmora_file_body_stream_class_init(ClipmoraFileBodyStreamClass* type) {
  G_OBJECT_CLASS(type)->finalize = finalize;
  G_INPUT_STREAM_CLASS(type)->read_async = read_async;
  G_INPUT_STREAM_CLASS(type)->read_finish = read_finish;
}

void clipmora_file_body_stream_init(ClipmoraFileBodyStream* stream) {
  stream->state = new BodyState();
  g_weak_ref_init(&stream->state->view, nullptr);
}

}  // namespace

GInputStream* new_file_body_stream(FileBody body, WebKitWebView* view) {
  auto* stream = static_cast<ClipmoraFileBodyStream*>(g_object_new(clipmora_file_body_stream_get_type(), nullptr));
  stream->state->file = std::move(body.file);
  stream->state->length = body.length;
  g_weak_ref_set(&stream->state->view, view);
  return G_INPUT_STREAM(stream);
}

}  // namespace clipmora
