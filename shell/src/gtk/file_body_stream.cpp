#include "gtk/file_body_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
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

// A read WebKit waits for while the stream waits itself, and how its
// cancellation is watched.
struct PendingRead {
  GTask* task = nullptr;
  GCancellable* cancellable = nullptr;
  gulong cancel_handler = 0;
};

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
  // A body held whole in memory: its place among those the pacing sends
  // one after another, until it has been sent; 0 for none.
  std::uint64_t place = 0;
  std::shared_ptr<void> held;
  // How a body not known yet is asked for, until WebKit's first read asks.
  AskForBody ask;
  // That first read while the body is asked for, and what to call when it
  // is cancelled meanwhile.
  PendingRead asking;
  std::function<void()> given_up;
  // The read held back until the web process has taken more in, and its wait.
  PendingRead held_read;
  std::uint64_t wait = 0;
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

// True while the body's next read waits: for the view's budget, or for the
// whole bodies before it.
bool must_wait(const BodyState& state) {
  return state.pacing && (state.pacing->must_wait() || !state.pacing->may_send(state.place));
}

// Takes the body's place among the whole bodies, once it is known.
void queue_if_whole(BodyState& state) {
  if (state.pacing && std::holds_alternative<std::string>(state.body)) state.place = state.pacing->queue_whole_body();
}

// The body will be sent no more, whole or not: the next whole body may go.
void done_sending(BodyState& state) {
  if (state.place != 0) state.pacing->done_sending(std::exchange(state.place, 0));
}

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
    if (g_task_return_error_if_cancelled(task)) {
      done_sending(state);
    } else {
      g_task_return_int(task, static_cast<gssize>(request.count));
    }
  } else {
    g_task_run_in_thread(task, read_on_worker);
  }
  g_object_unref(task);
}

// What a cancelled read calls, on which stream.
struct CancelCall {
  gpointer stream;
  void (*call)(gpointer stream);
};

// A read whose request was cancelled is told so from the main loop: the
// cancellation's own callback may not disconnect itself. The stream lives
// as long as that call is due.
void on_read_cancelled(GCancellable*, gpointer data) {
  const auto& cancelled = *static_cast<CancelCall*>(data);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer due) -> gboolean {
        const auto& call = *static_cast<CancelCall*>(due);
        call.call(call.stream);
        return G_SOURCE_REMOVE;
      },
      new CancelCall{g_object_ref(cancelled.stream), cancelled.call},
      [](gpointer due) {
        g_object_unref(static_cast<CancelCall*>(due)->stream);
        delete static_cast<CancelCall*>(due);
      });
}

// Keeps the read pending and calls `on_cancelled` once it is cancelled.
void watch(gpointer stream, PendingRead& pending, GTask* task, void (*on_cancelled)(gpointer stream)) {
  pending.task = task;
  GCancellable* cancellable = g_task_get_cancellable(task);
  if (cancellable == nullptr) return;
  pending.cancellable = cancellable;
  pending.cancel_handler = g_cancellable_connect(cancellable, G_CALLBACK(on_read_cancelled),
                                                 new CancelCall{stream, on_cancelled},
                                                 [](gpointer call) { delete static_cast<CancelCall*>(call); });
}

// Ends the watch and answers the read; null when there is none any more.
GTask* take(PendingRead& pending) {
  if (pending.cancel_handler != 0) g_cancellable_disconnect(pending.cancellable, pending.cancel_handler);
  GTask* task = pending.task;
  pending = {};
  return task;
}

// A turn given up before the body was read to its end: perhaps its page is
// leaving, so it must not go to the page's waiting requests before the
// shell has heard of that.
void let_go_of_unfinished(std::shared_ptr<void> held, const std::shared_ptr<BodyPacing>& pacing) {
  if (held && pacing) pacing->keep_until_heard(std::move(held));
}

void release_held(gpointer stream) {
  BodyState& state = state_of(stream);
  if (state.held_read.task == nullptr) return;
  state.pacing->forget(std::exchange(state.wait, 0));
  GTask* task = take(state.held_read);
  if (g_task_return_error_if_cancelled(task)) {
    g_object_unref(task);
    done_sending(state);
    return;
  }
  start_read(stream, task);
}

// The held read keeps its stream alive until the pacing resumes it.
void hold(gpointer stream, GTask* task) {
  BodyState& state = state_of(stream);
  state.wait = state.pacing->wait([stream] { release_held(stream); }, state.place);
  watch(stream, state.held_read, task, release_held);
}

// Reads on once the body is known.
void read_known(gpointer stream, GTask* task) {
  if (must_wait(state_of(stream))) {
    hold(stream, task);
  } else {
    start_read(stream, task);
  }
}

// The first read was cancelled while its body was asked for: it ends so,
// and the request that waits for its turn is let go of.
void stop_asking(gpointer stream) {
  BodyState& state = state_of(stream);
  GTask* task = take(state.asking);
  if (task == nullptr) return;
  g_task_return_error_if_cancelled(task);
  g_object_unref(task);
  if (auto given_up = std::exchange(state.given_up, nullptr)) given_up();
}

// The body asked for on the first read has come, or why there is none.
void body_given(gpointer stream, Result<SchemeBody> body, std::shared_ptr<void> held) {
  BodyState& state = state_of(stream);
  state.given_up = nullptr;
  GTask* task = take(state.asking);
  if (task == nullptr || g_task_return_error_if_cancelled(task)) {
    let_go_of_unfinished(std::move(held), state.pacing);
  } else if (!body) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", body.error().c_str());
  } else {
    const auto* file = std::get_if<FileBody>(&*body);
    state.length = file != nullptr ? file->length : std::get<std::string>(*body).size();
    state.body = std::move(body).value();
    state.held = std::move(held);
    queue_if_whole(state);
    read_known(stream, task);
    return;
  }
  if (task != nullptr) g_object_unref(task);
}

// The first read asks for the body: the task waits for it, keeping the
// stream alive, and so does the call that gives it.
void ask_for_body(gpointer stream, GTask* task) {
  BodyState& state = state_of(stream);
  GCancellable* cancellable = g_task_get_cancellable(task);
  watch(stream, state.asking, task, stop_asking);
  std::shared_ptr<GObject> kept(G_OBJECT(g_object_ref(stream)), g_object_unref);
  std::shared_ptr<GCancellable> watched(cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr,
                                        [](GCancellable* dropped) {
                                          if (dropped != nullptr) g_object_unref(dropped);
                                        });
  const AskForBody ask = std::exchange(state.ask, nullptr);
  state.given_up = ask([watched] { return !watched || !g_cancellable_is_cancelled(watched.get()); },
                       [kept](Result<SchemeBody> body, std::shared_ptr<void> held) {
                         body_given(kept.get(), std::move(body), std::move(held));
                       });
}

void read_async(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_set_priority(task, priority);
  g_task_set_task_data(task, new ReadRequest{buffer, count, 0},
                       [](gpointer request) { delete static_cast<ReadRequest*>(request); });
  if (state_of(stream).ask) {
    ask_for_body(stream, task);
  } else {
    read_known(stream, task);
  }
}

gssize read_finish(GInputStream* stream, GAsyncResult* result, GError** error) {
  const gssize got = g_task_propagate_int(G_TASK(result), error);
  BodyState& state = state_of(stream);
  // At its end, or failed: nothing more is sent of it.
  if (got <= 0) {
    done_sending(state);
    return got;
  }
  state.sent += static_cast<std::uint64_t>(got);
  if (state.pacing) state.pacing->count_sent(static_cast<std::uint64_t>(got));
  // Read whole: the file and the turn go at once, whenever WebKit lets go
  // of the stream.
  if (state.sent == state.length) {
    done_sending(state);
    state.body = std::string();
    state.ahead = std::string();
    state.held.reset();
  }
  return got;
}

void finalize(GObject* object) {
  BodyState& state = state_of(object);
  // A body not read to its end was cancelled.
  done_sending(state);
  let_go_of_unfinished(std::move(state.held), state.pacing);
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

namespace {

ClipmoraFileBodyStream* new_stream(WebKitWebView* view) {
  auto* stream = static_cast<ClipmoraFileBodyStream*>(g_object_new(clipmora_file_body_stream_get_type(), nullptr));
  if (view != nullptr) stream->state->pacing = BodyPacing::of(view);
  return stream;
}

}  // namespace

GInputStream* new_file_body_stream(SchemeBody body, WebKitWebView* view, std::shared_ptr<void> held) {
  auto* stream = new_stream(view);
  BodyState& state = *stream->state;
  const auto* file = std::get_if<FileBody>(&body);
  state.length = file != nullptr ? file->length : std::get<std::string>(body).size();
  state.body = std::move(body);
  state.held = std::move(held);
  queue_if_whole(state);
  return G_INPUT_STREAM(stream);
}

GInputStream* new_body_stream_asked_on_first_read(WebKitWebView* view, AskForBody ask) {
  auto* stream = new_stream(view);
  stream->state->ask = std::move(ask);
  return G_INPUT_STREAM(stream);
}

}  // namespace clipmora
