// Release files from the loopback update server into the updates folder:
// progress on the page's channel, the size limit before any write, the
// digest, and what stays on disk.

#include "updater/release_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>

#include "support/fake_app.h"
#include "testing/digests.h"
#include "testing/file_contents.h"
#include "testing/raw_reply_server.h"
#include "support/update_server_fixture.h"

namespace clipmora::testing {
namespace {

using ::testing::StartsWith;

// Bytes that differ from one position to the next.
std::string release_bytes(std::size_t size) {
  // Each byte is (i * 7 + i / 251) & 0xff, so byte 1 is 7 and byte 251 is (1757 + 1) & 0xff = 222;
  // the i / 251 term shifts the pattern so it does not simply repeat every 256 bytes, and a chunk
  // written at the wrong offset shows up as a content mismatch.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

class ReleaseDownloadTest : public ::testing::Test {
 protected:
  // Serves `bytes` as "releases/<name>" and answers its release entry.
  ReleaseFile serve(const std::string& name, const std::string& bytes) {
    // The release entry below declares the served bytes' true size and digest, so each test
    // changes only what it needs: the entry, or the server's faults.
    updates_.server().serve("/releases/" + name, bytes);
    ReleaseFile release;
    release.version = "1.4.0";
    release.file = "releases/" + name;
    release.size = bytes.size();
    release.sha256 = sha256_of(bytes);
    return release;
  }
  Status download(const ReleaseFile& release) {
    // Every download in this suite goes to the same target and reports on channel_, so a later
    // call in a test overwrites the file from an earlier one.
    return download_release_file(updates_.settings(), target_, release, channel_, {});
  }
  // The texts sent on the progress channel, in order.
  std::vector<std::string> events() const {
    std::vector<std::string> texts;
    for (const auto& message : app_.page_messages()) {
      // Only channel 5 is kept, the id channel_ is built with, so other page traffic from FakeApp
      // never counts as progress.
      if (message.channel == 5u) texts.push_back(message.text.value());
    }
    return texts;
  }

  UpdateServerFixture updates_;
  // FakeApp must be built after updates_, whose data folder and root it uses; member order in the
  // class guarantees this.
  FakeApp app_{AppFolders{updates_.data_folder(), updates_.data_folder(), updates_.root() / "exe"}};
  Channel channel_{5, app_.channels()};
  std::filesystem::path updates_folder_ = updates_.data_folder() / "updates";
  // The target name has the form bundle-<version>.zip inside the updates folder, which the
  // download creates if it is missing.
  std::filesystem::path target_ = updates_folder_ / "bundle-1.4.0.zip";
};

TEST_F(ReleaseDownloadTest, AWholeFileIsAcceptedWithOneEventPerPercentThenVerifying) {
  // 16 KiB pieces of 10 MB: several chunks fall within each percent.
  const std::string bytes = release_bytes(10'000'000);
  const ReleaseFile release = serve("bundle.zip", bytes);
  // ASSERT rather than EXPECT, because the event and request checks below mean nothing after a
  // failed download.
  ASSERT_TRUE(download(release));
  EXPECT_EQ(file_text(target_), bytes);

  const auto sent = events();
  // At least one downloading event, the 100 percent event and the final verifying event.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.back(), R"({"stage":"verifying"})");
  std::uint64_t last_bytes = 0;
  std::optional<std::uint64_t> last_percent;
  // The loop stops before the last text, the verifying event, which has no byte counts.
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    const JsonValue event = JsonValue::parse(sent[i]);
    ASSERT_EQ(event.size(), 4u) << event.dump();
    EXPECT_EQ(event["stage"], "downloading");
    EXPECT_EQ(event["total_bytes"], 10'000'000u);
    const std::uint64_t received = event["downloaded_bytes"];
    const std::uint64_t percent = event["percent"];
    EXPECT_GT(received, last_bytes);
    // Percent is the floor of received * 100 / total; after the first 16384-byte chunk it is
    // 1638400 / 10000000 = 0, and it only reaches 100 when every byte has arrived.
    EXPECT_EQ(percent, received * 100 / 10'000'000);
    // A strictly rising percent means chunks that stay within the same whole percent send no event
    // of their own.
    if (last_percent) EXPECT_GT(percent, *last_percent) << "one event per whole percent";
    last_bytes = received;
    last_percent = percent;
  }
  // The chunk that reaches the size sends percent 100.
  EXPECT_EQ(sent[sent.size() - 2],
            R"({"stage":"downloading","downloaded_bytes":10000000,"total_bytes":10000000,"percent":100})");
  // Percents 0 to 100 give at most 101 downloading events, plus the verifying event, for 102.
  EXPECT_LE(sent.size(), 102u);

  // The request carries the user agent and nothing of its own.
  const auto requests = updates_.server().requests_for("/releases/bundle.zip");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].user_agent, "Clipmora/0.2.0");
  // The request carries neither a cache-control header nor a range header, so each download asks
  // for the whole file.
  EXPECT_EQ(requests[0].cache_control, std::nullopt);
  EXPECT_EQ(requests[0].range, std::nullopt);
  // Only this user may enter the updates folder.
  struct stat status {};
  ASSERT_EQ(::stat(updates_folder_.c_str(), &status), 0);
  // Only the permission bits are compared, so the file-type bits in st_mode do not matter.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(ReleaseDownloadTest, AnEmptyReleaseMakesAnEmptyFileWithoutADownloadingEvent) {
  const ReleaseFile release = serve("empty.zip", "");
  std::filesystem::create_directories(updates_folder_);
  // A leftover file sits at the target, so the empty download has to truncate it rather than keep
  // the old text.
  std::ofstream(target_) << "an older attempt";
  ASSERT_TRUE(download(release));
  EXPECT_TRUE(std::filesystem::exists(target_));
  EXPECT_EQ(std::filesystem::file_size(target_), 0u);
  // Zero bytes produce no chunk, so no downloading event is sent; the verifying event is still
  // sent.
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], R"({"stage":"verifying"})");

  ReleaseFile wrong_digest = release;
  // The empty file now fails the digest check, which shows the check runs even when no bytes were
  // received.
  wrong_digest.sha256 = sha256_of("x");
  auto refused = download(wrong_digest);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Mã kiểm tra tệp tải về không khớp. Đã hủy cập nhật.");
}

TEST_F(ReleaseDownloadTest, TheDigestIsComparedWithoutLetterCase) {
  const std::string bytes = release_bytes(70'000);
  ReleaseFile release = serve("bundle.zip", bytes);
  // An upper-case digest from the manifest still matches, so the comparison ignores letter case.
  for (char& c : release.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(download(release));

  release.sha256 = sha256_of(bytes + "x");
  auto refused = download(release);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Mã kiểm tra tệp tải về không khớp. Đã hủy cập nhật.");
  EXPECT_EQ(file_text(target_), bytes);  // the complete, rejected file stays
  // The verifying event is sent before the digest is compared, so a rejected file still reports
  // verifying as its last stage.
  EXPECT_EQ(events().back(), R"({"stage":"verifying"})");
}

TEST_F(ReleaseDownloadTest, OneByteTooManyIsRefusedBeforeItIsWritten) {
  const std::string bytes = release_bytes(100'000);
  const ReleaseFile release = serve("bundle.zip", bytes);
  // The fault is expected to make the body one byte longer than release.size, so the total passes
  // the declared size.
  updates_.server().set_faults("/releases/bundle.zip", {.length_change = 1});
  auto refused = download(release);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tệp tải về lớn hơn bản kê công bố.");
  // What came before the offending chunk is in the file, nothing of it.
  const std::string written = file_text(target_);
  EXPECT_LT(written.size(), bytes.size() + 1);
  // What was written is a prefix of the release bytes: the refusal happens before the chunk that
  // would pass the size is written.
  EXPECT_EQ(written, bytes.substr(0, written.size()));
  // A body that is too long is refused during the transfer, so the verifying stage is never
  // reached.
  for (const std::string& event : events()) EXPECT_NE(event, R"({"stage":"verifying"})");
}

TEST_F(ReleaseDownloadTest, ShortAndBrokenBodiesAreNamed) {
  const std::string bytes = release_bytes(100'000);
  const ReleaseFile release = serve("bundle.zip", bytes);
  updates_.server().set_faults("/releases/bundle.zip", {.length_change = -1});
  auto short_body = download(release);
  ASSERT_FALSE(short_body);
  // One byte short passes the transfer and is caught only by the size check after the body ends.
  EXPECT_EQ(short_body.error(), "Tệp tải về không đủ dung lượng như bản kê.");
  // A short file is still announced as being verified.
  EXPECT_EQ(events().back(), R"({"stage":"verifying"})");

  updates_.server().set_faults("/releases/bundle.zip", {.drop_midway = true});
  auto broken = download(release);
  ASSERT_FALSE(broken);
  // A connection dropped partway through the body gives the connection-lost message followed by
  // its cause.
  EXPECT_THAT(broken.error(), StartsWith("Mất kết nối khi tải bản cập nhật: "));
}

TEST_F(ReleaseDownloadTest, AnErrorStatusMakesNoFolderAndNoFile) {
  ReleaseFile missing;
  missing.file = "releases/missing.zip";
  missing.size = 10;
  // Size and digest are never checked here, because the server answers 404 before any body
  // arrives.
  missing.sha256 = std::string(64, 'a');
  auto not_found = download(missing);
  ASSERT_FALSE(not_found);
  const std::string origin = updates_.server().https_origin();
  EXPECT_EQ(not_found.error(),
            "Không tải được " + origin + "/releases/missing.zip: Máy chủ cập nhật trả mã 404 Not Found.");
  // An error status stops the download before the updates folder is created.
  EXPECT_FALSE(std::filesystem::exists(updates_folder_));

  const ReleaseFile release = serve("bundle.zip", release_bytes(1000));
  updates_.server().set_faults("/releases/bundle.zip", {.status = 500});
  auto failing = download(release);
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error(),
            "Không tải được " + origin + "/releases/bundle.zip: Máy chủ cập nhật trả mã 500 Internal Server Error.");
  EXPECT_FALSE(std::filesystem::exists(updates_folder_));
  // Neither error status sent any progress event.
  EXPECT_TRUE(events().empty());

  // The deployment now points at a loopback origin that the test expects to refuse connections, so
  // the request never gets a status.
  updates_.write_deployment("https://127.0.0.1:1", updates_.key().public_key_base64());
  auto unreachable = download(release);
  ASSERT_FALSE(unreachable);
  EXPECT_THAT(unreachable.error(), StartsWith("Không tải được bản cập nhật: "));
}

// A reply whose connection closes inside its head is no response; one that
// closes inside its body lost its connection.
TEST_F(ReleaseDownloadTest, AReplyCutOffInsideItsHeadIsNoResponse) {
  const ReleaseFile release = serve("bundle.zip", release_bytes(10));
  // cut_replies pairs raw replies with the message prefix each should give: the no-response prefix
  // for a reply cut inside its head, the connection-lost prefix for one cut inside its body.
  for (const auto& c : cut_replies("Không tải được bản cập nhật: ", "Mất kết nối khi tải bản cập nhật: ")) {
    RawReplyServer server(c.reply);
    // Pointing the deployment at each raw server sends the download's request there instead of to
    // the fixture's update server.
    updates_.write_deployment(server.origin(), updates_.key().public_key_base64());
    auto downloaded = download(release);
    ASSERT_FALSE(downloaded) << c.reply;
    EXPECT_THAT(downloaded.error(), StartsWith(c.message)) << c.reply;
  }
}

// A reply of interim heads alone ends before any final head: it is no
// response, not a status; the final reply after them is downloaded.
TEST_F(ReleaseDownloadTest, InterimHeadsAloneAreNoResponse) {
  const std::string bytes = release_bytes(10);
  const ReleaseFile release = serve("bundle.zip", bytes);
  auto cases = interim_replies("Không tải được bản cập nhật: ");
  // This added case, with an empty message, checks that a 103 head followed by a complete 200
  // reply is downloaded normally.
  cases.push_back({"HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + bytes, ""});
  for (const auto& c : cases) {
    RawReplyServer server(c.reply);
    updates_.write_deployment(server.origin(), updates_.key().public_key_base64());
    auto downloaded = download(release);
    // An empty message marks the success case added above.
    if (c.message.empty()) {
      ASSERT_TRUE(downloaded) << downloaded.error();
      EXPECT_EQ(file_text(target_), bytes);
      continue;
    }
    ASSERT_FALSE(downloaded) << c.reply;
    // message_for fills in the full URL of the request, because the no-response message names the
    // URL.
    EXPECT_THAT(downloaded.error(), StartsWith(c.message_for(server.origin() + "/releases/bundle.zip"))) << c.reply;
  }
}

TEST_F(ReleaseDownloadTest, TargetsThatCannotBeMadeAreNamed) {
  const ReleaseFile release = serve("bundle.zip", release_bytes(1000));
  // A plain file stands where the target's folder has to go, so creating the folder fails.
  std::ofstream(updates_.data_folder() / "taken") << "a file where the folder goes";
  auto no_folder =
      download_release_file(updates_.settings(), updates_.data_folder() / "taken" / "x.zip", release, channel_, {});
  ASSERT_FALSE(no_folder);
  EXPECT_THAT(no_folder.error(), StartsWith("Không tạo được thư mục tải: "));

  // A target whose name is the folder itself (a file name ending in "/").
  auto no_file = download_release_file(updates_.settings(), updates_folder_ / "", release, channel_, {});
  ASSERT_FALSE(no_file);
  EXPECT_THAT(no_file.error(), StartsWith("Không ghi được tệp tải về: "));
}

TEST_F(ReleaseDownloadTest, AClosedPageChangesNothing) {
  const std::string bytes = release_bytes(200'000);
  const ReleaseFile release = serve("bundle.zip", bytes);
  // After the page is closed the download still succeeds, and no progress message is recorded.
  app_.close_page();
  ASSERT_TRUE(download(release));
  EXPECT_EQ(file_text(target_), bytes);
  EXPECT_TRUE(events().empty());
}

TEST(UpdateProgressTest, EachStageHasItsForm) {
  EXPECT_EQ(update_progress_to_json(UpdateProgress::downloading(300, 600, 50)),
            R"({"stage":"downloading","downloaded_bytes":300,"total_bytes":600,"percent":50})");
  // Without a total, both total_bytes and percent are written as null; the bytes received are
  // still reported.
  EXPECT_EQ(update_progress_to_json(UpdateProgress{UpdateProgress::Stage::downloading, 7, std::nullopt, std::nullopt}),
            R"({"stage":"downloading","downloaded_bytes":7,"total_bytes":null,"percent":null})");
  // The verifying and installing stages carry only their stage name.
  EXPECT_EQ(update_progress_to_json(UpdateProgress::verifying()), R"({"stage":"verifying"})");
  EXPECT_EQ(update_progress_to_json(UpdateProgress::installing()), R"({"stage":"installing"})");
}

}  // namespace
}  // namespace clipmora::testing
