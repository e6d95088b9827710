// Download workers against the loopback update server and its faults.

#include "components/part_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "components/component_entry_check.h"
#include "platform/files.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::sha256_of;

// 40,000 bytes that differ from one place to the next.
std::string sample_bytes(std::size_t size = 40'000) {
  std::string bytes(size, '\0');
  // i / 256 shifts the pattern every 256 bytes, so no block repeats. Byte 1 is 131, and byte 256
  // is (33,536 + 1) & 0xff = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xff);
  return bytes;
}

class PartDownload : public ::testing::Test {
 protected:
  PartDownload() {
    // One part file per test; every download call writes into it at the jobs' offsets.
    file_ = open_for_writing(temp_ / "download.part").value();
    server().serve("/whole", whole_);
  }
  testing::LoopbackUpdateServer& server() { return update_server_.server(); }

  // The part of `size` bytes at `offset` of the whole, from its own file or as a range.
  Part part_of(std::uint64_t offset, std::uint64_t size, bool ranged) {
    // The digest is taken over exactly these bytes, so any extra, missing or changed byte fails
    // the check.
    const std::string bytes = whole_.substr(offset, size);
    Part part;
    part.size = size;
    part.sha256 = sha256_of(bytes);
    if (ranged) {
      // A ranged part asks /whole for bytes offset to offset + size - 1, such as
      // "bytes=30000-39999" for 10,000 bytes at 30,000.
      part.file = "whole";
      part.range_start = offset;
    } else {
      part.file = "piece-" + std::to_string(offset);
      // A whole-file part gets its own path and is requested with no Range header.
      server().serve("/" + part.file, bytes);
    }
    return part;
  }
  Status download(std::vector<PartJob> jobs) {
    PartJobQueue queue;
    for (auto& job : jobs) queue.push(std::move(job));
    return download_part(queue, client_, file_.get(), downloaded_, {});
  }
  std::string written() const { return testing::file_text(temp_ / "download.part"); }

  testing::TempFolder temp_;
  testing::TestUpdateServer update_server_{temp_.path()};
  const DeploymentSettings deployment_ = update_server_.deployment();
  const UpdateClient client_{deployment_};
  const std::string whole_ = sample_bytes();
  UniqueFd file_;
  // Counts bytes across every download call in a test, so each test checks it against what all of
  // its calls kept.
  std::atomic<std::uint64_t> downloaded_{0};
};

TEST_F(PartDownload, AnEmptyQueueFinishesAtOnce) {
  EXPECT_TRUE(download({}));
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(PartDownload, PartsLandAtTheirOffsetsWhateverTheirOrder) {
  // Taken last first: each still lands at its own place.
  auto done = download({{part_of(30'000, 10'000, true), 30'000},
                        {part_of(10'000, 20'000, false), 10'000},
                        {part_of(0, 10'000, true), 0}});
  ASSERT_TRUE(done) << done.error();
  // The jobs run last first, and the file still matches the sample byte for byte.
  EXPECT_EQ(written(), whole_);
  EXPECT_EQ(downloaded_, 40'000u);
  // The ranged requests are logged in the order they were taken: 30,000 first, then 0.
  EXPECT_THAT(server().requests_for("/whole")[0].range, "bytes=30000-39999");
  EXPECT_THAT(server().requests_for("/whole")[1].range, "bytes=0-9999");
  EXPECT_EQ(server().requests_for("/piece-10000")[0].range, std::nullopt);
  EXPECT_EQ(server().requests_for("/whole")[0].user_agent, "ClipmoraEngine/0.2.21");
  EXPECT_EQ(server().requests_for("/whole")[0].cache_control, std::nullopt);
}

TEST_F(PartDownload, APartOfUrlIsFetchedFromItsAllowedHost) {
  Part part = part_of(0, 100, false);
  part.url = server().https_localhost_origin() + "/" + part.file;
  // With url set, file is not used; the bytes come from the url's path.
  part.file = "ignored";
  ASSERT_TRUE(download({{part, 0}}));
  EXPECT_EQ(written(), whole_.substr(0, 100));
}

// A part's download follows a redirect only to where a part's url may lead:
// https, or plain http on this machine, to an allowed download host
// ("localhost" here; 127.0.0.1, the update server's own name, is none). A
// refused place is never asked.
TEST_F(PartDownload, ARedirectIsFollowedOnlyToAnAllowedDownloadHost) {
  const std::string https_allowed = server().https_localhost_origin();
  const std::string https_other = server().https_origin();
  const std::string http_other = server().http_origin();
  // Keeps the plain http origin's ":port" suffix but names the host localhost.
  const std::string http_allowed = "http://localhost" + http_other.substr(std::string("http://127.0.0.1").size());
  const struct {
    const char* what;
    bool from_update_server;  // a part of `file`, else one of `url` on the allowed host
    std::string location;
    bool followed;
  } cases[] = {
      {"https to an allowed host", false, https_allowed + "/to", true},
      {"a path on the same host", false, "/to", true},
      {"plain http to an allowed host on this machine", false, http_allowed + "/to", true},
      {"from the update server to an allowed host", true, https_allowed + "/to", true},
      {"https to a host not allowed", false, https_other + "/to", false},
      {"plain http to a host not allowed", false, http_other + "/to", false},
      {"from the update server to its own host", true, https_other + "/to", false},
  };
  const std::string bytes = whole_.substr(0, 100);
  int number = 0;
  for (const auto& c : cases) {
    const std::string from = "/from-" + std::to_string(++number);
    const std::string to = "/to-" + std::to_string(number);
    // Each case redirects to its own /to-<n>, so one case's request log is never mixed up with
    // another's.
    server().set_faults(from, {.redirect_to = c.location + "-" + std::to_string(number)});
    server().serve(to, bytes);
    Part part;
    part.size = bytes.size();
    part.sha256 = sha256_of(bytes);
    if (c.from_update_server) {
      // A file is asked of the update server itself; a url goes to the allowed localhost origin.
      part.file = from.substr(1);
    } else {
      part.url = https_allowed + from;
    }
    auto done = download({{part, 0}});
    if (c.followed) {
      EXPECT_TRUE(done) << c.what << ": " << done.error();
      EXPECT_EQ(server().requests_for(to).size(), 1u) << c.what;
    } else {
      ASSERT_FALSE(done) << c.what;
      EXPECT_THAT(done.error(),
                  StartsWith("Không tải được " + client_.part_address(part) + ": Không kết nối được máy chủ tải: "))
          << c.what;
      EXPECT_TRUE(server().requests_for(to).empty()) << c.what;
      // A refused redirect fails the attempt, and the source is asked three times, once per
      // attempt.
      EXPECT_EQ(server().requests_for(from).size(), 3u) << c.what;
    }
  }
}

// A part's url is checked where the HTTP client connects, by the index's
// check and again as it is asked for: the index keeps a url only when it
// leads to an allowed host (127.0.0.1 or localhost here), and no text
// sends a request to a host that is not allowed (127.0.0.2, which serves
// the same bytes), whatever the index said.
TEST_F(PartDownload, APartsUrlIsCheckedWhereTheClientConnects) {
  testing::TempFolder elsewhere_folder;
  testing::LoopbackUpdateServer elsewhere(elsewhere_folder.path(), "127.0.0.2");
  DeploymentSettings settings = update_server_.deployment_trusting(elsewhere, temp_.path());
  settings.allowed_download_hosts = {"127.0.0.1", "localhost"};
  const UpdateClient client{settings};
  const std::string bytes = whole_.substr(0, 100);
  server().serve("/p", bytes);
  elsewhere.serve("/p", bytes);
  // Strips the scheme, leaving host:port.
  const auto authority = [](const std::string& origin) { return origin.substr(origin.find("://") + 3); };
  const std::string here = authority(server().https_origin());
  const std::string there = authority(elsewhere.https_origin());
  // Keeps the colon together with the port.
  const std::string port = here.substr(here.find(':'));
  // Only the first two urls are kept: the same origin, and the scheme and host in other letter
  // case. The rest spell a host in ways that parsers may split differently: a backslash or %5C
  // before '@', userinfo before another host, percent-encoded digits, a trailing dot, an
  // IPv4-mapped IPv6 address, or plain http to 127.0.0.2.
  const struct {
    std::string url;
    bool kept;
  } cases[] = {
      {"https://" + here + "/p", true},
      {"HTTPS://LocalHost" + port + "/p", true},
      {"https://127.0.0.1\\@" + there + "/p", false},
      {"https://" + here + "\\@" + there + "/p", false},
      {"https://127.0.0.1%5C@" + there + "/p", false},
      {"https://127.0.0.1@" + there + "/p", false},
      {"https://%31%32%37.0.0.2" + there.substr(there.find(':')) + "/p", false},
      {"https://%31%32%37.0.0.1" + port + "/p", false},
      {"https://127.0.0.1." + port + "/p", false},
      {"https://[::ffff:127.0.0.2]" + there.substr(there.find(':')) + "/p", false},
      {"http://" + authority(elsewhere.http_origin()) + "/p", false},
      {"http://127.0.0.1\\@" + authority(elsewhere.http_origin()) + "/p", false},
  };
  for (const auto& c : cases) {
    Component component;
    component.id = "ffmpeg";
    component.version = "7.1";
    component.size = bytes.size();
    component.sha256 = sha256_of(bytes);
    // One part that names only a url, with no file and no range start.
    component.parts = {Part{"", c.url, std::nullopt, bytes.size(), sha256_of(bytes)}};
    EXPECT_EQ(validate_component_entry(component, settings.allowed_download_hosts), c.kept) << c.url;

    PartJobQueue queue;
    queue.push({component.parts[0], 0});
    const std::size_t asked_before = elsewhere.requests().size();
    auto done = download_part(queue, client, file_.get(), downloaded_, {});
    if (c.kept) EXPECT_TRUE(done) << c.url << ": " << done.error();
    EXPECT_EQ(elsewhere.requests().size(), asked_before) << c.url << " reached 127.0.0.2";
  }
}

TEST_F(PartDownload, APartOfNoBytesIsNeverAskedFor) {
  Part empty = part_of(0, 0, true);
  // The SHA-256 of no bytes, the digest an empty part must carry.
  EXPECT_EQ(empty.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE(download({{empty, 0}}));
  EXPECT_TRUE(server().requests().empty());

  // A wrong digest on an empty part still fails with the checksum message, and no request is made.
  empty.sha256 = std::string(64, '0');
  EXPECT_EQ(download({{empty, 0}}).error(),
            "Không tải được " + update_server_.deployment().update_base_url + "/whole: Mảnh tải về không khớp mã kiểm tra.");
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(PartDownload, EachFaultFailsEveryAttemptWithItsMessage) {
  struct Case {
    const char* what;
    testing::ServedFaults faults;
    bool ranged;
    std::string message;
  };
  // One byte short fails the digest, not a size check. A 200 to a ranged request fails as missing
  // range support, the same as an ignored range.
  const Case cases[] = {
      {"range ignored", {.ignore_range = true}, true, "Máy chủ tải không hỗ trợ tải từng đoạn."},
      {"one byte more", {.length_change = 1}, true, "Mảnh tải về lớn hơn khai báo."},
      {"one byte more, whole file", {.length_change = 1}, false, "Mảnh tải về lớn hơn khai báo."},
      {"one byte less", {.length_change = -1}, true, "Mảnh tải về không khớp mã kiểm tra."},
      {"a changed byte", {.wrong_byte = true}, false, "Mảnh tải về không khớp mã kiểm tra."},
      {"a status of 503", {.status = 503}, true, "Máy chủ tải trả mã 503."},
      {"a 200 to a range", {.status = 200}, true, "Máy chủ tải không hỗ trợ tải từng đoạn."},
      {"a dropped connection", {.drop_midway = true}, true, "Mạng bị ngắt khi tải: "},
  };
  for (const auto& c : cases) {
    // Ranged cases reuse /whole and whole-file cases reuse /piece-1000, so the request count is
    // taken before each case and the faults are cleared after it.
    Part part = part_of(1000, 5000, c.ranged);
    const std::string path = "/" + part.file;
    server().set_faults(path, c.faults);
    const std::size_t before = server().requests_for(path).size();
    auto done = download({{part, 1000}});
    ASSERT_FALSE(done) << c.what;
    EXPECT_THAT(done.error(), StartsWith("Không tải được " + client_.part_address(part) + ": " + c.message)) << c.what;
    // Three requests, because the fault fails every one of three attempts.
    EXPECT_EQ(server().requests_for(path).size() - before, 3u) << c.what;
    // A failed part leaves the count at zero, whatever bytes its attempts received.
    EXPECT_EQ(downloaded_, 0u) << c.what;
    server().set_faults(path, {});
  }
}

TEST_F(PartDownload, AnUpperCaseDigestNeverMatches) {
  Part part = part_of(0, 100, false);
  // The digest is compared as given, so upper-case hex never matches the lower-case digest that is
  // computed.
  for (char& c : part.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_THAT(download({{part, 0}}).error(), ::testing::EndsWith(": Mảnh tải về không khớp mã kiểm tra."));
}

TEST_F(PartDownload, AThirdAttemptThatSucceedsLeavesTheCountAtThePartsSize) {
  Part first = part_of(0, 20'000, true);
  Part second = part_of(20'000, 20'000, false);
  // The second part's first two answers break off half-way, after bytes were counted.
  server().set_faults("/" + second.file, {.failing_requests = 1, .failing_status = 502});
  // Every attempt at the first part breaks off, and the count returns to zero.
  server().set_faults("/whole", {.drop_midway = true});
  auto broken = download({{first, 0}});
  ASSERT_FALSE(broken);
  EXPECT_EQ(downloaded_, 0u);

  // Replaces the dropped connections with two 500s, so the third request succeeds.
  server().set_faults("/whole", {.failing_requests = 2, .failing_status = 500});
  auto done = download({{first, 0}, {second, 20'000}});
  ASSERT_TRUE(done) << done.error();
  // 20,000 + 20,000: only the successful attempt of each part is counted.
  EXPECT_EQ(downloaded_, 40'000u);
  EXPECT_EQ(written(), whole_);
  // One 502, then success.
  EXPECT_EQ(server().requests_for("/" + second.file).size(), 2u);
}

TEST_F(PartDownload, AnUnreachableHostIsNoResponse) {
  Part part = part_of(0, 100, false);
  // Port 1 on loopback, where the test expects nothing to listen, so the connection itself fails.
  part.url = "https://127.0.0.1:1/x";
  EXPECT_THAT(download({{part, 0}}).error(),
              StartsWith("Không tải được https://127.0.0.1:1/x: Không kết nối được máy chủ tải: "));
}

TEST(DownloadedFileHash, IsTheLowerCaseDigestOfTheWholeFile) {
  testing::TempFolder temp;
  // The temporary stream creates an empty file and closes it at once.
  std::ofstream(temp / "empty");
  EXPECT_EQ(*hash_downloaded_file(temp / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // More than one buffer of 1 MiB.
  const std::string big(3 * 1024 * 1024 + 7, 'a');
  std::ofstream(temp / "big") << big;
  // 3 MiB + 7 bytes gives three full buffers and a short last read of 7 bytes.
  EXPECT_EQ(*hash_downloaded_file(temp / "big"), sha256_of(big));
  // A missing file is an error, not the digest of no bytes.
  EXPECT_THAT(hash_downloaded_file(temp / "missing").error(), StartsWith("Không đọc được tệp tải: "));
}

}  // namespace
}  // namespace clipmora
