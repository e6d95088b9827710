#include "gtk/file_body_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "testing/forked_child.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

// What a stream gave WebKit: its bytes, and the most it gave at once.
struct Read {
  std::string bytes;
  std::size_t largest_piece = 0;
};

// Runs the loop until it is quit, for the shared patience at most.
void run_until_quit(GMainLoop* loop) {
  const guint deadline = g_timeout_add(static_cast<guint>(testing::kPatience.count()), [](gpointer quit) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(quit));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  // Past the deadline its source has gone by itself.
  if (GSource* source = g_main_context_find_source_by_id(nullptr, deadline)) g_source_destroy(source);
}

// Reads the whole stream as WebKit does, 8 KiB at most at a time on the main
// loop; nothing when the reads take longer than the shared patience.
std::optional<Read> read_as_webkit_does(GInputStream* stream) {
  struct Reading {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    char piece[8192];
    Read read;
    std::string error;
    bool ended = false;
  } reading;
  struct Next {
    static void read(GInputStream* from, Reading& into) {
      g_input_stream_read_async(from, into.piece, sizeof into.piece, G_PRIORITY_DEFAULT, nullptr, done, &into);
    }
    static void done(GObject* from, GAsyncResult* result, gpointer data) {
      auto& into = *static_cast<Reading*>(data);
      GError* error = nullptr;
      const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(from), result, &error);
      if (got > 0) {
        into.read.bytes.append(into.piece, static_cast<std::size_t>(got));
        into.read.largest_piece = std::max(into.read.largest_piece, static_cast<std::size_t>(got));
        read(G_INPUT_STREAM(from), into);
        return;
      }
      if (error != nullptr) into.error = error->message;
      g_clear_error(&error);
      into.ended = true;
      g_main_loop_quit(into.loop);
    }
  };
  Next::read(stream, reading);
  run_until_quit(reading.loop);
  g_main_loop_unref(reading.loop);
  EXPECT_EQ(reading.error, "");
  if (!reading.ended) return std::nullopt;
  return reading.read;
}

// A body of many pieces arrives whole and in order, and it ends at the length
// the answer announced, also when the file has grown since it was opened;
// the same from a file read whole beforehand. Every piece fits, with room
// to spare, in a message of 4 KiB, the most WebKit sends to the page's
// process without a shared memory region of its own. The turn the stream
// holds goes as soon as the body has been read to its end, while WebKit
// still holds the stream.
TEST(FileBodyStreamTest, TheFilesBytesArriveInOrderUpToTheLengthTheAnswerGaveAndTheTurnGoesAtTheEnd) {
  testing::TempFolder folder;
  const auto file = folder.path() / "khung.png";
  std::string bytes;
  for (int i = 0; i < 300'000; ++i) bytes.push_back(static_cast<char>(i % 251));
  ASSERT_TRUE(write_file_bytes(file, bytes).ok());
  auto open = open_regular_file_for_reading(file);
  ASSERT_TRUE(open.ok()) << open.error();
  std::ofstream(file, std::ios::binary | std::ios::app) << "thêm sau";

  struct Case {
    std::string name;
    SchemeBody body;
  };
  Case cases[] = {{"open file", FileBody{std::move(open).value(), bytes.size()}}, {"read whole", bytes}};
  for (auto& c : cases) {
    auto turn = std::make_shared<int>(0);
    const std::weak_ptr<int> held = turn;
    GInputStream* stream = new_file_body_stream(std::move(c.body), nullptr, std::move(turn));
    const auto read = read_as_webkit_does(stream);
    EXPECT_TRUE(held.expired()) << c.name << ": the stream keeps its turn after its last byte";
    g_object_unref(stream);
    ASSERT_TRUE(read.has_value()) << c.name << ": the reads did not end";
    EXPECT_EQ(read->bytes.size(), bytes.size()) << c.name;
    EXPECT_TRUE(read->bytes == bytes) << c.name << ": the bytes arrived changed or out of order";
    EXPECT_LE(read->largest_piece, 4000u) << c.name << ": a piece too large for its message";
  }
}

// A body asked for on WebKit's first read: the read waits for it and then
// gets it whole; a first read cancelled while it waits ends as cancelled at
// once, says the body is no longer wanted, lets go of the request that waits
// for it, and a turn that comes for it later goes again at once.
TEST(FileBodyStreamTest, ABodyAskedForOnTheFirstReadComesWholeAndAFirstReadCancelledMeanwhileLetsGoOfItsRequest) {
  std::string bytes;
  for (int i = 0; i < 100'000; ++i) bytes.push_back(static_cast<char>(i % 253));
  struct Asked {
    std::function<bool()> still_wanted;
    GiveBody give;
    bool let_go = false;
  };
  auto asked = std::make_shared<Asked>();
  auto ask = [&asked](std::function<bool()> still_wanted, GiveBody give) {
    asked->still_wanted = std::move(still_wanted);
    asked->give = std::move(give);
    return [to = asked] { to->let_go = true; };
  };
  auto give_from_loop = [](const std::shared_ptr<Asked>& to, std::string body, std::shared_ptr<void> turn) {
    auto* giving = new std::function<void()>([to, body = std::move(body), turn = std::move(turn)]() mutable {
      to->give(SchemeBody(std::move(body)), std::move(turn));
    });
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer call) -> gboolean {
          (*static_cast<std::function<void()>*>(call))();
          return G_SOURCE_REMOVE;
        },
        giving, [](gpointer call) { delete static_cast<std::function<void()>*>(call); });
  };

  {
    GInputStream* stream = new_body_stream_asked_on_first_read(nullptr, [&](auto still_wanted, GiveBody give) {
      auto let_go = ask(std::move(still_wanted), std::move(give));
      auto turn = std::make_shared<int>(0);
      give_from_loop(asked, bytes, turn);
      return let_go;
    });
    const auto read = read_as_webkit_does(stream);
    g_object_unref(stream);
    ASSERT_TRUE(read.has_value()) << "the reads did not end";
    EXPECT_TRUE(read->bytes == bytes) << "the body arrived changed";
    EXPECT_FALSE(asked->let_go);
  }

  asked = std::make_shared<Asked>();
  GInputStream* stream = new_body_stream_asked_on_first_read(nullptr, ask);
  GCancellable* cancellable = g_cancellable_new();
  struct Reading {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    char piece[8192];
    std::optional<int> error_code;
  } reading;
  g_input_stream_read_async(
      stream, reading.piece, sizeof reading.piece, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* from, GAsyncResult* result, gpointer data) {
        auto& into = *static_cast<Reading*>(data);
        GError* error = nullptr;
        g_input_stream_read_finish(G_INPUT_STREAM(from), result, &error);
        into.error_code = error != nullptr ? error->code : 0;
        g_clear_error(&error);
        g_main_loop_quit(into.loop);
      },
      &reading);
  ASSERT_TRUE(asked->still_wanted) << "the first read did not ask for the body";
  EXPECT_TRUE(asked->still_wanted());
  g_cancellable_cancel(cancellable);
  EXPECT_FALSE(asked->still_wanted()) << "still wanted after its read was cancelled";
  run_until_quit(reading.loop);
  EXPECT_EQ(reading.error_code, std::optional<int>(G_IO_ERROR_CANCELLED));
  EXPECT_TRUE(asked->let_go) << "the request waiting for its turn was not let go of";
  auto turn = std::make_shared<int>(0);
  const std::weak_ptr<int> held = turn;
  asked->give(SchemeBody(bytes), std::move(turn));
  EXPECT_TRUE(held.expired()) << "a turn that came after the read was cancelled is kept";
  g_main_loop_unref(reading.loop);
  g_object_unref(cancellable);
  g_object_unref(stream);
}

// Streams of one view read together, as WebKit reads the bodies of a page's
// requests: each read of 8 KiB at most issued as the one before it ends.
// Answers, for every piece read, the index of its stream; nothing when the
// reads do not all end within the shared patience. The read of the stream
// `cancelled` is cancelled after its first piece.
std::optional<std::vector<std::size_t>> read_together(const std::vector<GInputStream*>& streams,
                                       std::optional<std::size_t> cancelled = {}) {
  struct Reading;
  struct Stream {
    Reading* together;
    std::size_t index;
    GInputStream* stream;
    GCancellable* cancellable = g_cancellable_new();
    char piece[8192];
  };
  struct Reading {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::vector<std::size_t> pieces;
    std::size_t open;
    std::optional<std::size_t> cancelled;
  };
  struct Next {
    static void read(Stream& from) {
      g_input_stream_read_async(from.stream, from.piece, sizeof from.piece, G_PRIORITY_DEFAULT, from.cancellable, done,
                                &from);
    }
    static void done(GObject* stream, GAsyncResult* result, gpointer data) {
      auto& from = *static_cast<Stream*>(data);
      Reading& together = *from.together;
      GError* error = nullptr;
      const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
      g_clear_error(&error);
      if (got > 0) {
        together.pieces.push_back(from.index);
        if (together.cancelled == from.index) g_cancellable_cancel(from.cancellable);
        read(from);
      } else if (--together.open == 0) {
        g_main_loop_quit(together.loop);
      }
    }
  };
  Reading together{.open = streams.size(), .cancelled = cancelled};
  std::vector<Stream> reading;
  reading.reserve(streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) reading.push_back({&together, i, streams[i]});
  for (Stream& stream : reading) Next::read(stream);
  run_until_quit(together.loop);
  for (Stream& stream : reading) g_object_unref(stream.cancellable);
  g_main_loop_unref(together.loop);
  if (together.open != 0) return std::nullopt;
  return together.pieces;
}

// The bodies held whole that go to one page reach it one after another,
// each whole before the next begins, in the order they came, also when one
// of them is cancelled on its way, while a body streamed from its file
// arrives whole beside them. The web view lives in a child process of its own: GTK
// and WebKit keep caches for the life of a process, which the leak checker
// would report at its end.
TEST(FileBodyStreamTest, BodiesHeldWholeGoToAViewOneAfterAnotherInTheOrderTheyCame) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "a web view needs an X display";
  // Together less than the bytes a page may always have on their way.
  constexpr std::size_t kBodies = 4;
  constexpr std::size_t kStreamed = kBodies;
  constexpr std::size_t kBodyBytes = 150'000;
  const std::string bytes(kBodyBytes, 'x');
  testing::TempFolder folder;
  const auto file = folder.path() / "khung.png";
  ASSERT_TRUE(write_file_bytes(file, bytes).ok());
  const std::vector<std::optional<std::size_t>> cancelled = {std::nullopt, 0};
  // Each case's pieces, one line of stream indexes, written by the child.
  const auto seen = folder.path() / "pieces.txt";

  const auto status = testing::exit_status_in_forked_child([&] {
    if (!gtk_init_check(nullptr, nullptr)) return 2;
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    std::ofstream out(seen);
    for (const auto& cancel : cancelled) {
      std::vector<GInputStream*> streams;
      for (std::size_t i = 0; i < kBodies; ++i) streams.push_back(new_file_body_stream(bytes, view));
      auto open = open_regular_file_for_reading(file);
      if (!open) return 3;
      streams.push_back(new_file_body_stream(FileBody{std::move(open).value(), kBodyBytes}, view));
      const auto pieces = read_together(streams, cancel);
      for (GInputStream* stream : streams) g_object_unref(stream);
      if (!pieces) return 4;
      for (std::size_t piece : *pieces) out << piece << ' ';
      out << '\n';
    }
    out.close();
    g_object_unref(view);
    return 0;
  });
  ASSERT_NE(status, std::optional<int>(2)) << "GTK could not start on the display";
  ASSERT_NE(status, std::optional<int>(4)) << "the reads did not all end";
  ASSERT_EQ(status, std::optional<int>(0)) << "the child did not read the streams";

  std::ifstream lines(seen);
  for (const auto& cancel : cancelled) {
    SCOPED_TRACE(cancel ? "the first cancelled after its first piece" : "none cancelled");
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream words(line);
    std::vector<std::size_t> pieces;
    for (std::size_t piece; words >> piece;) pieces.push_back(piece);
    std::vector<std::size_t> whole_order;
    for (std::size_t piece : pieces) {
      if (piece != kStreamed && (whole_order.empty() || whole_order.back() != piece)) whole_order.push_back(piece);
    }
    EXPECT_EQ(whole_order, (std::vector<std::size_t>{0, 1, 2, 3}))
        << "the whole bodies' pieces, stream after stream: " << line;
    EXPECT_EQ(std::ranges::count(pieces, kBodies - 1), std::ranges::count(pieces, kStreamed))
        << "the last whole body and the streamed one did not both arrive whole";
  }
}

}  // namespace
}  // namespace clipmora
