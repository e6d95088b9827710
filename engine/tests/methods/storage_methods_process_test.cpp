// The project, storage and log methods through the real engine process, with
// a temporary data folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json_value.h"
#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "support/engine_calls.h"
#include "support/engine_process.h"
#include "support/fake_folder_opener.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "support/test_update_server.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;


// Drives the engine as a separate process over its line protocol. Each test starts the engine in a
// temporary folder, sends JSON requests, then inspects the replies, the files written under
// data/projects and the application log. StorageMethodsTest starts the engine in SetUp. On
// tear-down it closes the engine's input and expects no unread output, so every reply and stray
// line must have been consumed by the test. FolderMethodsTest and MissingFileManagerTest change
// how the engine starts, to observe or to remove the program it opens folders with. The standalone
// tests run their own engine for a FIFO settings file and for an opener that must outlive the
// engine.
class StorageMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override { start_engine(); }
  void TearDown() override {
    // A fixture whose engine was reset, for instance after a kill, has nothing left to drain.
    if (!engine_) return;
    engine_->close_input();
    // Closing input lets the engine finish. Any line still waiting here would be output that no
    // test read.
    EXPECT_EQ(engine_->read_remaining_lines(), std::vector<std::string>{});
  }

  void start_engine() {
    engine_.emplace(EngineProcess::start_in(root_.path()));
    // The ready line must come first, before any request is sent. A mismatch stops the test
    // through ASSERT_EQ.
    ASSERT_EQ(engine_->read_line(), kEngineReadyLine);
  }

  // The reply of one request: {"ok": value} or {"error": text}, without its id.
  JsonValue call(const std::string& method, JsonValue params = nullptr) {
    // ok and error take the matching branch of the reply. The method name is passed along for
    // their failure messages.
    return call_engine(*engine_, next_id_, method, std::move(params));
  }
  JsonValue ok(const std::string& method, JsonValue params = nullptr) {
    return ok_of(call(method, std::move(params)), method);
  }
  std::string error(const std::string& method, JsonValue params = nullptr) {
    return error_of(call(method, std::move(params)), method);
  }

  // The messages of the application log, oldest first, without the engine's
  // start-up entry.
  std::vector<std::string> app_log_messages() {
    std::vector<std::string> messages;
    // get_app_logs answers newest first, as the 50 MiB test shows with the later entry at index 0.
    // Inserting each message at the front reverses the list into oldest first. A limit of 1000
    // exceeds anything a test writes.
    for (const auto& entry : ok("get_app_logs", {{"limit", 1000}})) {
      const auto& message = entry["message"].get_ref<const std::string&>();
      // Entries starting with the engine's own prefix, such as the start-up entry, are left out.
      if (message.rfind("Động cơ ", 0) != 0) messages.insert(messages.begin(), message);
    }
    return messages;
  }

  JsonValue project(const std::string& id, const std::string& updated_at = "2024-01-01T00:00:00Z") {
    // Only updated_at is overridden, so tests can control it while sample_project fills in the
    // rest.
    ProjectDocument document = sample_project(id, "Dự án " + id);
    document.updated_at = updated_at;
    return to_json_value(document);
  }

  std::filesystem::path data() const { return root_ / "data"; }
  std::filesystem::path projects() const { return data() / "projects"; }

  // The engine is started inside root_, and data() names the data folder it uses beneath it.
  TempFolder root_;
  std::optional<EngineProcess> engine_;
  // Ids keep counting across engine restarts within one test.
  std::uint64_t next_id_ = 1;
};

TEST_F(StorageMethodsTest, CreateSaveListLoadAndDeleteProjects) {
  const auto saved = ok("save_project_document", {{"project", project("p1", "2024-01-01")}});
  EXPECT_EQ(saved, (projects() / "p1" / "project.json").string());
  EXPECT_EQ(ok("save_project_document", {{"project", project("p2", "2024-02-01")}, {"auto", true}}),
            (projects() / "p2" / "project.json").string());
  // The folder holds a project.json truncated to "{". Listing must skip it without failing, and it
  // logs it instead.
  std::filesystem::create_directories(projects() / "broken");
  std::ofstream(projects() / "broken" / "project.json") << "{";

  const JsonValue list = ok("list_project_documents");
  ASSERT_EQ(list.size(), 2u);
  // p2, whose updatedAt is later, comes before p1.
  EXPECT_EQ(list[0]["id"], "p2");
  // A fresh sample project lists with zero counts, no plan and the stage text of a new project.
  EXPECT_EQ(list[1], (JsonValue{{"directory", (projects() / "p1").string()},
                                {"durationMs", 0},
                                {"exportCount", 0},
                                {"hasPlan", false},
                                {"id", "p1"},
                                {"mode", "single"},
                                {"name", "Dự án p1"},
                                {"sourceCount", 0},
                                {"stage", "Mới tạo"},
                                {"updatedAt", "2024-01-01"}}));

  const JsonValue loaded = ok("load_project_document", {{"id", "p1"}});
  EXPECT_EQ(loaded["name"], "Dự án p1");
  EXPECT_EQ(loaded["schemaVersion"], 1);
  EXPECT_TRUE(loaded["plan"].is_null());

  // Deleting removes the whole project folder, not only project.json.
  EXPECT_EQ(ok("delete_project_document", {{"id", "p1"}, {"projectId", "p1"}}), JsonValue());
  EXPECT_FALSE(std::filesystem::exists(projects() / "p1"));
  EXPECT_THAT(error("load_project_document", {{"id", "p1"}}), StartsWith("Không đọc được dự án: "));
  // After deletion, load reports a read error while a second delete reports that the project was
  // not found.
  EXPECT_EQ(error("delete_project_document", {{"id", "p1"}}), "Không tìm thấy dự án.");
  // Only p2 remains. The broken folder is still skipped.
  EXPECT_EQ(ok("list_project_documents").size(), 1u);

  JsonValue blank = project("p3");
  // A name made only of spaces is refused, even for an auto save.
  blank["name"] = "  ";
  EXPECT_EQ(error("save_project_document", {{"project", blank}, {"auto", true}}), "Tên dự án không được để trống.");

  const std::string broken_line = (projects() / "broken" / "project.json").string() + ": EOF while parsing";
  // Only the first save, which is not an auto save, logs where it saved: the auto save of p2 adds
  // no entry. The broken file is logged once per listing, twice here, and the refused save is
  // logged with its reason.
  EXPECT_THAT(app_log_messages(), ElementsAre("Đã lưu dự án tại " + saved.get<std::string>() + ".",
                                              StartsWith("Bỏ qua tệp dự án hỏng " + broken_line), "Đã xóa dự án p1.",
                                              StartsWith("Bỏ qua tệp dự án hỏng " + broken_line),
                                              "Lưu dự án thất bại: Tên dự án không được để trống."));
}

TEST_F(StorageMethodsTest, ChangingAndResettingTheStorageRoot) {
  const JsonValue defaults = ok("get_storage_settings");
  EXPECT_EQ(defaults, (JsonValue{{"cacheDirectory", (data() / "analysis-cache").string()},
                                 {"custom", false},
                                 {"logsDirectory", (data() / "logs").string()},
                                 {"projectsDirectory", projects().string()},
                                 {"rootDirectory", data().string()}}));
  // p1 is saved under the default root, so the reset later can be shown to find it again.
  ok("save_project_document", {{"project", project("p1")}});

  const auto custom = root_ / "custom root";
  // The spaces around the path are trimmed: rootDirectory equals the folder without them.
  const JsonValue changed = ok("set_storage_directory", {{"directory", " " + custom.string() + " "}});
  EXPECT_EQ(changed["rootDirectory"], custom.string());
  EXPECT_EQ(changed["custom"], true);
  // The new root starts empty, because no projects are moved into it.
  EXPECT_EQ(ok("list_project_documents"), JsonValue::array());
  // The log that is read now holds only the change entry. The logs directory follows the root, so
  // the earlier save entry stays in the default root's log.
  EXPECT_THAT(app_log_messages(), ElementsAre("Đã đổi thư mục dữ liệu sang " + custom.string()));

  // A relative path is refused, and the root stays as it was.
  EXPECT_EQ(error("set_storage_directory", {{"directory", "relative/root"}}),
            "Thư mục lưu trữ phải là đường dẫn tuyệt đối.");
  EXPECT_EQ(ok("get_storage_settings")["rootDirectory"], custom.string());

  // Resetting answers exactly the settings that were reported at the start.
  const JsonValue reset = ok("reset_storage_directory");
  EXPECT_EQ(reset, defaults);
  const JsonValue listed = ok("list_project_documents");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "p1");
  // Back at the default root, its log shows the earlier save and the reset. The change entry stays
  // in the custom root's log.
  EXPECT_THAT(app_log_messages(),
              ElementsAre(StartsWith("Đã lưu dự án tại "), "Đã dùng lại thư mục dữ liệu mặc định."));
}

TEST_F(StorageMethodsTest, LogsOfTheInterfaceAndOfAProject) {
  ok("save_project_document", {{"project", project("p1")}, {"auto", true}});
  // The message has a double space and a trailing newline. The project log stores it with
  // whitespace collapsed and trimmed, and its only entry reads level info.
  EXPECT_EQ(
      ok("record_ui_log", {{"level", "debug"}, {"area", "giao diện"}, {"message", "mở  dự án\n"}, {"projectId", "p1"}}),
      JsonValue());
  // For an unknown projectId the entry goes to the application log, and no project folder is
  // created for it (checked at the end).
  EXPECT_EQ(ok("record_ui_log",
               {{"level", "warning"}, {"area", "giao diện"}, {"message", "không dự án"}, {"projectId", "missing"}}),
            JsonValue());
  const JsonValue project_log = ok("read_project_log", {{"id", "p1"}, {"limit", 10}});
  ASSERT_EQ(project_log.size(), 1u);
  EXPECT_EQ(project_log[0]["level"], "info");
  EXPECT_EQ(project_log[0]["message"], "mở dự án");
  // A limit of 0 still answers one entry, the newest.
  const JsonValue newest = ok("get_app_logs", {{"limit", 0}});
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0]["message"], "không dự án");
  EXPECT_EQ(ok("read_project_log", {{"id", "missing"}, {"limit", 10}}), JsonValue::array());
  // An id containing a dot is refused before any file is touched.
  EXPECT_EQ(error("read_project_log", {{"id", "a.b"}, {"limit", 10}}), "Mã dự án không hợp lệ.");
  EXPECT_FALSE(std::filesystem::exists(projects() / "missing"));
}

TEST_F(StorageMethodsTest, ProjectAndVideoFoldersAreMadeWhenAsked) {
  // Asking for a directory creates it. The videos request also makes the project's xuat-video
  // folder alongside it.
  EXPECT_EQ(ok("get_project_directory", {{"id", "p1"}}), (projects() / "p1").string());
  EXPECT_EQ(ok("get_videos_directory", {{"id", "p2"}}), (projects() / "p2" / "videos").string());
  EXPECT_TRUE(std::filesystem::is_directory(projects() / "p2" / "xuat-video"));
  EXPECT_EQ(error("get_videos_directory", {{"id", "../x"}}), "Mã dự án không hợp lệ.");
  // A number where the id text is expected fails parameter parsing, with an error that names the
  // method.
  EXPECT_THAT(error("get_project_directory", {{"id", 5}}),
              StartsWith("Tham số của lệnh `get_project_directory` không hợp lệ: "));
}

// A project save that dies half-way: the previous project.json stays whole,
// and the next save removes the dead one's temporary file.
TEST_F(StorageMethodsTest, AnEngineKilledWhileSavingLeavesThePreviousDocumentReadable) {
  ok("save_project_document", {{"project", project("p1")}});
  // The text on disk before the interrupted saves; the files left after each kill are compared
  // with it.
  const std::string previous = file_text(projects() / "p1" / "project.json");

  ProjectDocument large = sample_project("p1", "Bản lớn");
  // A thousand scripts of 20,000 bytes make about 20 MB, so the write lasts long enough to be
  // caught half-way.
  for (int i = 0; i < 1'000; ++i) large.reference_scripts["video-" + std::to_string(i)] = std::string(20'000, 'x');
  const std::size_t large_size = write_pretty_json(large).size();
  // Gives 0 when project.json is missing. A rename into place gives the file a new inode, which
  // shows that a save has finished.
  const auto document_inode = [&] {
    struct stat status {};
    return ::stat((projects() / "p1" / "project.json").c_str(), &status) == 0 ? status.st_ino : ino_t{0};
  };
  // The first round kills the engine as soon as the temporary file appears. The second waits until
  // the file holds the whole document.
  for (bool wait_for_whole_file : {false, true}) {
    // Temporary files left by the first round are excluded, so the second round only watches its
    // own.
    const auto left_by_earlier_rounds = folder_entries(projects() / "p1");
    const auto send_save = [&] {
      // The request is sent raw and its reply is never read, because the engine is killed before
      // answering.
      engine_->send_line(write_wire_json(
          {{"id", 0}, {"method", "save_project_document"}, {"params", {{"project", to_json_value(large)}}}}));
    };
    ino_t inode_before_save = document_inode();
    send_save();
    // The temporary file as soon as it is there, or once it holds the whole
    // document (or has already been renamed into place). A loaded machine may
    // let a whole save pass between two looks; the document then has a new
    // inode without a temporary file seen, and the save is sent again.
    std::optional<std::filesystem::path> temporary;
    const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    for (bool found = false; !found && std::chrono::steady_clock::now() < deadline;) {
      std::optional<std::filesystem::path> current;
      for (const auto& entry : std::filesystem::directory_iterator(projects() / "p1")) {
        const bool earlier = std::count(left_by_earlier_rounds.begin(), left_by_earlier_rounds.end(),
                                        entry.path().filename().string()) > 0;
        if (entry.path().extension() == ".tmp" && !earlier) current = entry.path();
      }
      std::error_code ignored;
      // A temporary file that was seen and has since vanished, after being renamed, also ends the
      // wait.
      found = current ? !wait_for_whole_file || std::filesystem::file_size(*current, ignored) == large_size
                      : temporary.has_value();
      if (current) temporary = current;
      // A save finished without its temporary file being seen, so another save is sent to catch
      // it.
      if (!found && !temporary && document_inode() != inode_before_save) {
        inode_before_save = document_inode();
        send_save();
      }
      if (!found) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(temporary) << "the save never wrote its temporary file";
    // Destroying the EngineProcess stops the process in the middle of the save.
    engine_.reset();  // killed
    const std::string after = file_text(projects() / "p1" / "project.json");
    // Either the old text or the whole new document is allowed, never a mix.
    EXPECT_TRUE(after == previous || after == write_pretty_json(large)) << "a torn project.json";
    // The restarted engine must still load the project.
    start_engine();
    EXPECT_TRUE(ok("load_project_document", {{"id", "p1"}}).is_object());
  }
  // The next save removes what the killed ones left. A writer killed before
  // its first byte left an empty file, which the sweep takes for the file of
  // a writer about to lock it until it is a minute old: such a file is made
  // older here, as it would be after a minute, however busy the machine.
  for (const auto& entry : std::filesystem::directory_iterator(projects() / "p1")) {
    // Only empty files need aging. The other temporary files are removed by the sweep without
    // waiting.
    if (entry.path().extension() == ".tmp" && std::filesystem::file_size(entry.path()) == 0) {
      const auto two_minutes_ago = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
      std::filesystem::last_write_time(entry.path(), two_minutes_ago);
    }
  }
  // This save runs the sweep that removes what the killed saves left.
  ok("save_project_document", {{"project", project("p1")}});
  // No .tmp entry remains, only the project's own folders and its document.
  EXPECT_THAT(folder_entries(projects() / "p1"), ElementsAre("ai", "ke-hoach", "project.json", "videos", "xuat-video"));
}

TEST_F(StorageMethodsTest, PlansAreCheckedAndTheFinalPlanSavedIntoTheProject) {
  EditPlan plan;
  plan.schema_version = 1;
  plan.sources = {SourceVideo{"v1", "/v1.mp4", "v1.mp4", 10'000, true, 1080, 1920}};
  plan.segments = {EditSegment{"v1", 0, 5'000, "mở đầu"}};
  plan.sections = {SectionMark{"v1", 0, 100, "whoosh", ""}};
  // A plan that passes validation answers an empty list of issues.
  EXPECT_EQ(ok("validate_edit_plan", {{"plan", to_json_value(plan)}}), JsonValue::array());

  EditPlan broken = plan;
  // An end at 20,000 ms passes the 10,000 ms length of source v1.
  broken.segments[0].end_ms = 20'000;
  EXPECT_EQ(
      ok("validate_edit_plan", {{"plan", to_json_value(broken)}}),
      JsonValue::parse(
          R"([{"code":"SEGMENT_OUT_OF_BOUNDS","message":"Mốc kết thúc 20000 ms vượt thời lượng nguồn 10000 ms.","segmentIndex":0}])"));
  // Without a projectId the plan is refused, even though it is valid.
  EXPECT_EQ(error("save_plan_document", {{"plan", to_json_value(plan)}}), "Cần mở dự án trước khi lưu kế hoạch.");
  // With a project but a broken plan, the error gives the number of issues and their messages, and
  // nothing is written.
  EXPECT_EQ(error("save_plan_document", {{"plan", to_json_value(broken)}, {"projectId", "p1"}}),
            "Kế hoạch có 1 lỗi, chưa lưu được. Mốc kết thúc 20000 ms vượt thời lượng nguồn 10000 ms.");
  const auto file = projects() / "p1" / "ke-hoach" / "ke-hoach-chot.json";
  EXPECT_EQ(ok("save_plan_document", {{"plan", to_json_value(plan)}, {"projectId", "p1"}}), file.string());
  // The saved file is the pretty JSON of the plan.
  EXPECT_EQ(file_text(file), write_pretty_json(plan));
  const JsonValue project_log = ok("read_project_log", {{"id", "p1"}, {"limit", 1}});
  ASSERT_EQ(project_log.size(), 1u);
  // The single section mark counts as one place where the idea changes. There are no large texts
  // in this plan.
  EXPECT_EQ(project_log[0]["message"], "Đã lưu kế hoạch chốt: 1 chỗ chuyển ý, 0 chữ to, vào " + file.string() + ".");
}

TEST_F(StorageMethodsTest, TheFinalTranscriptGoesIntoEveryVideoFolderOfTheProject) {
  ProjectAnalysis analysis;
  analysis.schema_version = 1;
  analysis.sources = {sample_analyzed_source("aaaaaaaaaaaaaaaa", "a.mp4", {"một", "hai"})};
  AiCorrectedTranscript correction;
  correction.source_id = "aaaaaaaaaaaaaaaa";
  correction.segment_id = 1;
  correction.corrected_text = "Hai.";
  correction.changed = true;
  const JsonValue params = {{"analysis", to_json_value(analysis)},
                            {"corrections", to_json_value(std::vector<AiCorrectedTranscript>{correction})}};
  // Without a projectId the transcript is refused.
  EXPECT_EQ(error("save_final_transcript", params), "Cần mở dự án trước khi lưu lời thoại.");

  JsonValue with_project = params;
  with_project["projectId"] = "p1";
  const auto videos = projects() / "p1" / "videos";
  EXPECT_EQ(ok("save_final_transcript", with_project), videos.string());
  // The folder name joins the video's stem with eight characters of the source id. The correction
  // for segment 1 replaces the second line, and the first keeps its original text.
  EXPECT_EQ(file_text(videos / "a-aaaaaaaa" / "transcript-chot.txt"), "một\nHai.");
  EXPECT_THAT(app_log_messages(), ElementsAre("Đã lưu bản chốt lời thoại (1 câu đã sửa) vào " + videos.string() + "."));
}

TEST_F(StorageMethodsTest, AReferenceScriptFileIsReadNormalised) {
  // The file holds a byte-order mark, a leading space, a CRLF line ending, a trailing space and a
  // BEL control character. All of them are gone in the answer.
  std::ofstream(root_ / "kich-ban.md") << "\xEF\xBB\xBF Xin chào\r\nbạn \a";
  EXPECT_EQ(ok("read_reference_script_file_command", {{"path", (root_ / "kich-ban.md").string()}}), "Xin chào\nbạn");
  // Only .txt and .md are accepted. The .docx path is refused by its extension alone, since the
  // file does not exist.
  EXPECT_EQ(error("read_reference_script_file_command", {{"path", (root_ / "kich-ban.docx").string()}}),
            "Chỉ nạp được kịch bản dạng tệp .txt hoặc .md.");
}

// A FIFO would hold a read until a writer came, /dev/zero would be read until
// memory runs out: a document that is no regular file is refused at once.
TEST_F(StorageMethodsTest, ADocumentThatIsNoRegularFileIsRefusedAtOnce) {
  std::filesystem::create_directories(projects() / "fifo");
  // A FIFO and a link to /dev/zero stand in place of project.json.
  ASSERT_EQ(::mkfifo((projects() / "fifo" / "project.json").c_str(), 0600), 0);
  std::filesystem::create_directories(projects() / "zero");
  std::filesystem::create_symlink("/dev/zero", projects() / "zero" / "project.json");
  EXPECT_THAT(error("load_project_document", {{"id", "fifo"}}), StartsWith("Không đọc được dự án: "));
  EXPECT_THAT(error("load_project_document", {{"id", "zero"}}), StartsWith("Không đọc được dự án: "));
  // Listing skips both folders instead of waiting on them.
  EXPECT_EQ(ok("list_project_documents"), JsonValue::array());
}

// A log line of 50 MiB, far longer than any entry, is passed over; the log is
// read in time linear in its size (a read that scanned the line again for
// every 8 KiB would take minutes).
TEST_F(StorageMethodsTest, AFiftyMebibyteLogLineIsPassedOverQuickly) {
  // This waits until the start-up entry is in the file, so the appended lines come after it.
  ok("get_app_logs", {{"limit", 1}});  // the start-up entry has been written
  {
    std::ofstream log(data() / "logs" / "app.log.jsonl", std::ios::binary | std::ios::app);
    // 50 << 20 is 52,428,800 bytes of x, in one entry.
    log << R"({"timestampMs":1,"level":"info","area":"a","message":")" << std::string(50 << 20, 'x') << "\"}\n"
        << R"({"timestampMs":2,"level":"info","area":"a","message":"sau dòng dài"})" << "\n";
  }
  // next_id_ is advanced here by hand so later calls keep increasing ids.
  engine_->send_line(write_wire_json(JsonValue{{"id", next_id_++}, {"method", "get_app_logs"}, {"params", {{"limit", 10}}}}));
  const auto reply = engine_->read_line();
  ASSERT_TRUE(reply) << "no reply";
  const JsonValue entries = JsonValue::parse(*reply)["ok"];
  // The long line is passed over, which leaves the line after it and the start-up entry.
  ASSERT_EQ(entries.size(), 2u) << entries;
  EXPECT_EQ(entries[0]["message"], "sau dòng dài");
  EXPECT_EQ(entries[1]["message"], "Động cơ 0.2.21 đã khởi động.");
}

// A FIFO as the storage settings would hold every resolution of the storage
// root, the start-up log entry first.
TEST(StorageSettingsProcessTest, AFifoAsTheSettingsFileIsReportedAndCanBeReset) {
  TempFolder root;
  std::filesystem::create_directories(root / "config");
  // A FIFO stands in place of the settings file, so reading it would block until a writer came.
  ASSERT_EQ(::mkfifo((root / "config" / "storage-settings.json").c_str(), 0600), 0);
  auto engine = EngineProcess::start_in(root.path());
  ASSERT_EQ(engine.read_line(), kEngineReadyLine);
  engine.send_line(R"({"id":1,"method":"get_storage_settings"})");
  EXPECT_THAT(engine.read_line().value_or("(none)"),
              StartsWith(R"({"error":"Không đọc được thiết lập thư mục lưu trữ: )"));
  engine.send_line(R"({"id":2,"method":"reset_storage_directory"})");
  // Resetting still works, and answers the default, non-custom settings.
  EXPECT_THAT(engine.read_line().value_or("(none)"), HasSubstr(R"("custom":false)"));
  engine.close_input();
  EXPECT_EQ(engine.read_remaining_lines(), std::vector<std::string>{});
  auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  // The engine exits successfully after the FIFO error.
  EXPECT_TRUE(exit->succeeded());
}

class FolderMethodsTest : public StorageMethodsTest {
 protected:
  void SetUp() override {
    opener_.emplace(data());  // installed before the engine reads its tool folders
    StorageMethodsTest::SetUp();
  }

  // Built in SetUp rather than at construction, so that it is in place before the base SetUp
  // starts the engine.
  std::optional<FakeFolderOpener> opener_;
};

TEST_F(FolderMethodsTest, FoldersOpenInTheFileManager) {
  // Each open answers null at once, without waiting for the file manager.
  EXPECT_EQ(ok("open_storage_directory"), JsonValue());
  EXPECT_EQ(ok("open_app_logs_directory"), JsonValue());
  EXPECT_EQ(ok("open_project_directory", {{"id", "p1"}}), JsonValue());
  // The file managers run on their own after each answer, so they may record
  // in any order.
  EXPECT_THAT(opener_->wait_for_arguments(3),
              UnorderedElementsAre(data().string(), (data() / "logs").string(), (projects() / "p1").string()));
}

// A desktop without xdg-utils: the engine's PATH holds no file manager, and
// each method that opens a folder says which program is missing.
class MissingFileManagerTest : public StorageMethodsTest {
 protected:
  void SetUp() override {
    // The PATH given to the engine is an empty folder, so no file manager can be found on it.
    const auto empty_path = root_ / "empty-path";
    std::filesystem::create_directories(empty_path);
    // /usr/bin/env sets PATH and then runs the engine with the same folder arguments start_in
    // would pass.
    std::vector<std::string> arguments = {"PATH=" + empty_path.string(), CLIPMORA_ENGINE_PATH};
    for (auto& argument : EngineProcess::folder_arguments(root_.path())) arguments.push_back(std::move(argument));
    write_deployment(root_ / "config", offline_deployment());
    engine_.emplace(EngineProcess::start_program("/usr/bin/env", arguments));
    ASSERT_EQ(engine_->read_line(), kEngineReadyLine);
  }
};

TEST_F(MissingFileManagerTest, EveryFolderMethodNamesTheMissingProgram) {
  // The same missing-program text ends every error. Only the prefix differs, and the transcript
  // folder has its own prefix.
  const std::string missing = "không tìm thấy chương trình xdg-open (cần cài gói xdg-utils)";
  const std::filesystem::path exports = root_ / "exports";
  std::filesystem::create_directories(exports);
  EXPECT_EQ(error("open_storage_directory"), "Không mở được thư mục: " + missing);
  EXPECT_EQ(error("open_app_logs_directory"), "Không mở được thư mục: " + missing);
  EXPECT_EQ(error("open_project_directory", {{"id", "p1"}}), "Không mở được thư mục: " + missing);
  EXPECT_EQ(error("open_transcript_directory_command", {{"directory", exports.string()}}),
            "Không mở được thư mục transcript: " + missing);
}

// The file manager's window stays when the shell stops the engine: the
// opener runs on after the engine has ended, in a session of its own.
TEST(FolderOpenerProcessTest, TheFileManagerOutlivesTheEngine) {
  TempFolder root;
  const auto data = root / "data";
  const auto tools = data / "tools";
  const auto bin = tools / "file-manager" / "bin";
  // The fake opener writes its process id, waits for a release file for at most 600 × 0.05 s = 30
  // s, and then records that it is still alive.
  write_fake_tool(bin, "xdg-open",
                  "echo $$ > '" + (tools / "started").string() + "'\n"
                  "i=0\n"
                  "while [ ! -e '" + (tools / "release").string() + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                  "echo alive > '" + (tools / "survived").string() + "'");
  // installed.json points the file-manager tool's binDir at the fake opener.
  std::ofstream(tools / "installed.json")
      << R"({"tools":{"file-manager":{"version":"1","binDir":")" << bin.string() << R"("}}})";

  auto engine = EngineProcess::start_in(root.path());
  ASSERT_EQ(engine.read_line(), kEngineReadyLine);
  engine.send_line(R"({"id":1,"method":"open_storage_directory"})");
  // The reply comes before the opener has finished.
  EXPECT_EQ(engine.read_line(), R"({"id":1,"ok":null})");
  ASSERT_TRUE(eventually([&] { return !file_text(tools / "started").empty(); })) << "the file manager did not start";
  const int opener = std::atoi(file_text(tools / "started").c_str());
  ASSERT_GT(opener, 0);
  // getsid equal to the pid means the opener leads its own session.
  EXPECT_EQ(::getsid(opener), opener);

  engine.close_input();
  auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  // Release comes only after the engine has exited. The survived file can then be written only by
  // an opener that is still running.
  std::ofstream(tools / "release") << "";
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(tools / "survived"); }))
      << "the file manager ended with the engine";
}

}  // namespace
}  // namespace clipmora::testing
