// The error report sent to the loopback update server, in-process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "methods/dispatch.h"
#include "storage/app_log.h"
#include "storage/log_reading.h"
#include "support/fake_tools.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each test has fake tools, a local test update server that receives reports, and a fresh
// temporary data folder.
class ErrorReport : public ::testing::Test {
 protected:
  ErrorReport() {
    // The tools are scripted to exit 0 before they are moved into the services.
    auto tools = std::make_unique<FakeTools>();
    tools->script("ffmpeg", "exit 0");
    tools->script("ffprobe", "exit 0");
    // The services are built in the constructor body, after directories_ and update_server_ exist,
    // because they take the server's deployment settings.
    services_.emplace(directories_, update_server_.deployment(), std::move(tools));
    update_server_.publish_index({});
  }
  Result<JsonValue> send(JsonValue params) {
    return dispatch_request(*services_, "send_error_report", std::move(params), EventSink([](JsonValue) {}), {});
  }
  // The body of the last report the server received.
  JsonValue received() {
    // Returns null when no report has arrived. Otherwise it parses the body of the newest one.
    const auto reports = update_server_.server().requests_for("/reports");
    if (reports.empty()) return nullptr;
    return JsonValue::parse(reports.back().body);
  }
  // ASSERT works here because the helper returns void. It aborts only this helper, not the whole
  // test.
  void log(const std::string& message) { ASSERT_TRUE(append_app_log(directories_, "info", "thử", message)); }

  TempFolder root_;
  const EngineDirectories directories_{root_ / "data", root_ / "config", root_ / "sfx"};
  TestUpdateServer update_server_{root_.path()};
  std::optional<EngineServices> services_;
};

TEST_F(ErrorReport, SendsTheNoteTheSetupAndTheLogTailOldestFirst) {
  // With 1000 entries logged, the report carries the newest 400, oldest first: entries 600 through
  // 999.
  for (int i = 0; i < 1000; ++i) log("mục " + std::to_string(i));
  // The leading spaces and trailing newline of the note are trimmed before sending.
  auto receipt = send({{"note", "  Không xuất được video.\n"}});
  ASSERT_TRUE(receipt) << receipt.error();
  EXPECT_EQ(*receipt, "bao-loi-1");

  const JsonValue body = received();
  EXPECT_EQ(body["appVersion"], "0.2.21");
  EXPECT_EQ(body["os"], "linux x86_64");
  EXPECT_EQ(body["note"], "Không xuất được video.");
  ASSERT_EQ(body["logs"].size(), 400u);
  EXPECT_EQ(body["logs"].front()["message"], "mục 600");
  EXPECT_EQ(body["logs"].back()["message"], "mục 999");
  EXPECT_EQ(body["setup"]["serverReachable"], true);
  EXPECT_EQ(body["setup"]["tools"][0]["id"], "ffmpeg");
  EXPECT_EQ(body["setup"]["speechModel"]["model"], "large-v3-turbo");
  // The report went over TLS.
  EXPECT_EQ(update_server_.server().requests_for("/reports").front().tls, true);

  // The receipt goes to the application log only.
  auto newest = read_app_log(directories_, 1);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->front().area, "báo lỗi");
  EXPECT_EQ(newest->front().level, "info");
  EXPECT_EQ(newest->front().message, "Đã gửi báo lỗi mã bao-loi-1.");
}

TEST_F(ErrorReport, NoKeyTextLeavesTheEngine) {
  // A key-shaped text: a fixed prefix followed by 32 'k' characters, written into the log.
  const std::string key = "AIzaSyD" + std::string(32, 'k');
  log("Khóa thử: " + key + " bị từ chối");
  ASSERT_TRUE(send({{"note", "lỗi khóa"}}));
  // The prefix must appear nowhere in the report body, not just in its log part.
  EXPECT_THAT(update_server_.server().requests_for("/reports").back().body, Not(HasSubstr("AIzaSyD")));
}

// Each "ế" is three bytes in UTF-8. So 5000 of them are 15000 bytes, and a cut to 4000 characters
// is the first 12000 bytes, which ends on a whole character.
TEST_F(ErrorReport, NotesAreTrimmedAndCutByCharacters) {
  std::string long_note;
  for (int i = 0; i < 5000; ++i) long_note += "ế";
  // Each pair is a note sent and the note the server must receive: cut to 4000 characters, emptied
  // when it is only whitespace, or trimmed first and then kept whole.
  const std::pair<std::string, std::string> notes[] = {
      {long_note, long_note.substr(0, 4000 * 3)},
      {"   \n\t ", ""},
      {"  " + long_note.substr(0, 4000 * 3), long_note.substr(0, 4000 * 3)},
  };
  // An empty request object still sends a report, with an empty note and an empty log list, since
  // nothing was logged yet.
  ASSERT_TRUE(send(JsonValue::object()));
  EXPECT_EQ(received()["note"], "");
  EXPECT_EQ(received()["logs"], JsonValue::array());  // no log yet
  for (const auto& [note, sent] : notes) {
    ASSERT_TRUE(send({{"note", note}}));
    EXPECT_EQ(received()["note"], sent);
  }
}

TEST_F(ErrorReport, AnswersOtherThanAReceiptAreFailuresAndLogNothing) {
  // Each failure status with the text the error shows. 599 has no standard reason phrase, so only
  // the number appears.
  const std::pair<int, std::string> answers[] = {
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {599, "599"},
  };
  const std::string address = update_server_.server().https_origin() + "/reports";
  for (const auto& [status, status_text] : answers) {
    // The body holds an id, but a status outside success still makes the send a failure.
    update_server_.server().answer_reports(status, R"({"id":"x"})");
    EXPECT_EQ(send({{"note", ""}}).error(),
              "Không gửi được báo lỗi đến " + address + ": Máy chủ nhận báo lỗi trả mã " + status_text + ".");
  }
  update_server_.server().answer_reports(200, "{}");
  // A success status with no id field is an invalid reply.
  EXPECT_THAT(send({{"note", ""}}).error(), StartsWith("Máy chủ trả phản hồi không hợp lệ: missing field `id`"));
  // A one-element array is accepted, and its element becomes the receipt.
  update_server_.server().answer_reports(200, R"(["r-2"])");
  EXPECT_EQ(*send({{"note", ""}}), "r-2");

  auto logged = read_app_log(directories_, 10);
  ASSERT_TRUE(logged);
  // The failures logged nothing. The one entry is the receipt of the last send.
  EXPECT_EQ(logged->size(), 1u);  // only the one receipt
}

// A server named with a folder and a trailing "/" gets the report below
// that folder; what it answers names the address.
TEST_F(ErrorReport, AServerInAFolderIsPostedBelowIt) {
  // Appends a folder with a trailing slash to the server's base URL. The test server answers
  // nothing under that folder, so the 404 in the error proves where the report was posted.
  DeploymentSettings in_folder = update_server_.deployment();
  in_folder.update_base_url += "/x/";
  EngineServices services(directories_, in_folder, std::make_unique<FakeTools>());
  auto sent = dispatch_request(services, "send_error_report", {{"note", "x"}}, EventSink([](JsonValue) {}), {});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Không gửi được báo lỗi đến " + update_server_.server().https_origin() +
                              "/x/reports: Máy chủ nhận báo lỗi trả mã 404 Not Found.");
}

TEST_F(ErrorReport, AnUnreachableServerIsTheFailure) {
  auto tools = std::make_unique<FakeTools>();
  // Deployment settings with no reachable server: the error keeps its fixed prefix, and the reason
  // after it is left unchecked.
  EngineServices offline(directories_, offline_deployment(), std::move(tools));
  auto sent = dispatch_request(offline, "send_error_report", {{"note", "x"}}, EventSink([](JsonValue) {}), {});
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error(), StartsWith("Không gửi được báo lỗi: "));
}

}  // namespace
}  // namespace clipmora::testing
