// Output lines and progress payloads as they reach the wire.

#include <gtest/gtest.h>

#include "components/download_progress.h"
#include "vocabulary/event_sink.h"
#include "vocabulary/progress_payloads.h"
#include "server/protocol_lines.h"

namespace clipmora::testing {
namespace {

TEST(ProtocolLinesTest, ReadyAndReplyLinesHaveTheirExactForm) {
  EXPECT_EQ(ready_line(), R"({"ready":{"protocol":1,"version":"0.2.21"}})");
  // The reply puts "id" before "ok". Result members are written in key order, so "b", given first,
  // comes out after "a". The largest u64 id passes through unchanged.
  EXPECT_EQ(reply_line(3, JsonValue(nullptr)), R"({"id":3,"ok":null})");
  EXPECT_EQ(reply_line(18446744073709551615ull, JsonValue{{"b", 1}, {"a", "ư"}}),
            R"({"id":18446744073709551615,"ok":{"a":"ư","b":1}})");
  // A failed result becomes an "error" member, escaped, placed before "id".
  EXPECT_EQ(reply_line(4, fail("Hỏng \"x\"\n.")), R"({"error":"Hỏng \"x\"\n.","id":4})");
}

class EventSinkTest : public ::testing::Test {
 protected:
  // The lines queued so far.
  std::vector<std::string> lines() {
    sink_ = EventSink([](JsonValue) {});  // let go of the request's sender
    // Releasing the test's own sender lets next_line return nothing once the queue is empty,
    // instead of blocking.
    channel_.sender.release();
    std::vector<std::string> queued;
    while (auto line = channel_.receiver.next_line()) queued.push_back(*line);
    return queued;
  }

  OutputChannel channel_ = make_output_channel();
  // A sink for request 5; each event it emits goes out as {"event":...,"id":5}.
  EventSink sink_ = request_event_sink(channel_.sender, 5);
};

TEST_F(EventSinkTest, RenderProgressHasOneMemberPerStage) {
  // Each stage writes its own member (processed_ms, message or output_path) beside percent and
  // stage.
  emit_render_progress(sink_, {37, RenderRendering{900}});
  emit_render_progress(sink_, {0, RenderPreparing{"Đang chuẩn bị"}});
  emit_render_progress(sink_, {99, RenderVerifying{"Đang kiểm tra"}});
  emit_render_progress(sink_, {100, RenderCompleted{"/v/out.mp4"}});
  // A percent of 255 passes through as given; nothing limits it to 100.
  emit_render_progress(sink_, {255, RenderRendering{0}});
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         R"({"event":{"percent":37,"processed_ms":900,"stage":"rendering"},"id":5})",
                         R"({"event":{"message":"Đang chuẩn bị","percent":0,"stage":"preparing"},"id":5})",
                         R"({"event":{"message":"Đang kiểm tra","percent":99,"stage":"verifying"},"id":5})",
                         R"({"event":{"output_path":"/v/out.mp4","percent":100,"stage":"completed"},"id":5})",
                         R"({"event":{"percent":255,"processed_ms":0,"stage":"rendering"},"id":5})",
                     }));
}

TEST_F(EventSinkTest, CorrectionProgressAlwaysCarriesAllElevenMembers) {
  // Six members are given; the other five are written as null, not left out.
  CorrectionProgressEvent bare{"paused", 40, "Tạm dừng", "a.mp4", 2, 5};
  emit_correction_progress(sink_, bare);
  CorrectionProgressEvent full{"pair_failed", 41, "Lỗi", "a.mp4", 2, 5, 3, 1, "gemini-2.5", "quá tải", 900};
  emit_correction_progress(sink_, full);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         R"({"event":{"attempt":null,"elapsedMs":null,"groupCount":5,"groupNumber":2,"keyNumber":null,)"
                         R"("message":"Tạm dừng","model":null,"percent":40,"reason":null,"sourceName":"a.mp4",)"
                         R"("stage":"paused"},"id":5})",
                         R"({"event":{"attempt":3,"elapsedMs":900,"groupCount":5,"groupNumber":2,"keyNumber":1,)"
                         R"("message":"Lỗi","model":"gemini-2.5","percent":41,"reason":"quá tải","sourceName":"a.mp4",)"
                         R"("stage":"pair_failed"},"id":5})",
                     }));
}

TEST_F(EventSinkTest, AnalysisAndDownloadProgressKeepTheirMembers) {
  emit_analysis_progress(sink_, {"transcribing", 50, "Đang tách lời", 0, 1});
  // forward_download_progress returns a callback. The tool's name goes out as "id" inside the
  // event, beside the byte counts.
  forward_download_progress(sink_)({"ffmpeg", "downloading", 10, 200, 5});
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         R"({"event":{"message":"Đang tách lời","percent":50,"sourceCount":1,"sourceIndex":0,)"
                         R"("stage":"transcribing"},"id":5})",
                         R"({"event":{"downloadedBytes":10,"id":"ffmpeg","percent":5,"stage":"downloading",)"
                         R"("totalBytes":200},"id":5})",
                     }));
}

TEST_F(EventSinkTest, ForwardingSinksPassPayloadsUnchanged) {
  {
    // A sink that hands each payload on to sink_ unchanged.
    EventSink outer(forward_event(sink_));
    outer(JsonValue::array({1, "x"}));
  }  // dropping the forwarding sink lets go of the request's sink
  EXPECT_EQ(lines(), std::vector<std::string>{R"({"event":[1,"x"],"id":5})"});
}

TEST_F(EventSinkTest, AfterTheWriterHasEndedEventsAreDropped) {
  // Closing the receiver stands for an ended writer; emitting afterwards must queue nothing.
  channel_.receiver.close();
  emit_analysis_progress(sink_, {"probing", 1, "x", 0, 1});
  EXPECT_EQ(lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace clipmora::testing
