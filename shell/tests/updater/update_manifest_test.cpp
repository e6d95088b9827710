// The signed update manifest: fetched from the loopback update server over
// TLS, its signature checked strictly, its releases read and checked.

#include "updater/update_manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "core/base64.h"
#include "support/update_server_fixture.h"
#include "testing/raw_reply_server.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sixty-four characters is the length of a hexadecimal SHA-256 digest. Both releases share this
// digest, so they differ only in version, path and size.
const std::string kDigest(64, 'a');
// kBundle sets every optional member: a minimum shell version, notes in non-ASCII text and a
// publication time. This lets the first test check that each one survives reading. The optional
// values are passed already quoted as JSON, so release_json inserts them as they are.
const std::string kBundle = release_json("1.4.0", "bundles/bundle-1.4.0.zip", 1200, kDigest, "\"0.2.0\"",
                                         "\"Sửa lỗi xuất video\"", "\"2025-03-01T08:00:00Z\"");
// kShell leaves out the optional members, and its file name contains a space. The content checks
// accept that name.
const std::string kShell = release_json("0.3.0", "win/Setup 0.3.0.exe", 5000, kDigest);

// Each test gets its own UpdateServerFixture, so served files, faults and deployment settings
// written in one test never reach another.
class ManifestTest : public ::testing::Test {
 protected:
  // Every test fetches through this helper. The settings are read at each call, so a
  // write_deployment earlier in the test decides the origin and the key.
  Result<Manifest> fetch() { return fetch_manifest(updates_.settings(), {}); }
  // The manifest served with `signature_file` in place of its own signature.
  void publish_signed_as(const std::string& manifest, const std::string& signature_file) {
    // Serving the two paths directly, instead of through publish, pairs any manifest with any
    // signature text. That includes text that publish itself would never produce.
    updates_.server().serve("/manifest.json", manifest);
    updates_.server().serve("/manifest.json.sig", signature_file);
  }

  UpdateServerFixture updates_;
};

TEST_F(ManifestTest, ASignedManifestIsReadWithTheEnginesMembersSkipped) {
  // publish signs the manifest with the fixture's key and serves both the manifest and its
  // signature.
  updates_.publish(manifest_json(kBundle, kShell));
  auto manifest = fetch();
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->schema_version, 1u);
  EXPECT_EQ(manifest->bundle.version, "1.4.0");
  EXPECT_EQ(manifest->bundle.min_shell_version, "0.2.0");
  EXPECT_EQ(manifest->bundle.notes, "Sửa lỗi xuất video");
  EXPECT_EQ(manifest->bundle.published_at, "2025-03-01T08:00:00Z");
  EXPECT_EQ(manifest->bundle.file, "bundles/bundle-1.4.0.zip");
  EXPECT_EQ(manifest->bundle.size, 1200u);
  EXPECT_EQ(manifest->bundle.sha256, kDigest);
  EXPECT_EQ(manifest->shell.version, "0.3.0");
  // kShell was given no minimum, so an absent member reads as nullopt rather than as an empty
  // string.
  EXPECT_EQ(manifest->shell.min_shell_version, std::nullopt);
  EXPECT_EQ(manifest->shell.file, "win/Setup 0.3.0.exe");

  // Both files asked for afresh, with the shell's user agent, uncached.
  for (const char* path : {"/manifest.json", "/manifest.json.sig"}) {
    // requests_for counts every request to the path during the test. Exactly one request per path
    // shows that a successful fetch neither retries nor repeats.
    const auto requests = updates_.server().requests_for(path);
    ASSERT_EQ(requests.size(), 1u) << path;
    EXPECT_TRUE(requests[0].tls);
    // The version in the user agent matches the minimum shell version that kBundle names.
    EXPECT_EQ(requests[0].user_agent, "Clipmora/0.2.0");
    EXPECT_EQ(requests[0].cache_control, "no-cache");
  }
}

TEST_F(ManifestTest, EachSignatureFaultHasItsMessage) {
  const std::string manifest = manifest_json(kBundle, kShell);
  // sign returns the raw signature bytes. The 63- and 65-byte cases below show that any length but
  // 64 is refused.
  const std::string signature = updates_.key().sign(manifest);
  const std::string text = encode_base64(signature);
  // The two releases swap places. The text still parses, but it is no longer the signed text, so
  // the signature must not match.
  std::string reordered = manifest_json(kShell, kBundle);
  // One trailing space is enough to fail verification. The signature is checked over the bytes
  // received, not over the parsed value.
  std::string spaced = manifest + " ";

  const struct {
    const char* what;
    std::string served;
    std::string signature_file;
    // A null message marks a case that must be accepted.
    const char* message;  // none: the manifest is accepted
  } cases[] = {
      {"a final line feed", manifest, text + "\n", nullptr},
      {"a final carriage return and line feed", manifest, text + "\r\n", nullptr},
      {"split over two lines", manifest, text.substr(0, 40) + "\n" + text.substr(40), "Chữ ký bản kê không đọc được."},
      {"without its padding", manifest, text.substr(0, text.size() - 2), "Chữ ký bản kê không đọc được."},
      {"63 bytes", manifest, encode_base64(signature.substr(1)), "Chữ ký bản kê sai độ dài."},
      {"65 bytes", manifest, encode_base64(signature + "x"), "Chữ ký bản kê sai độ dài."},
      {"white space added after signing", spaced, text, "Chữ ký bản kê không khớp. Bỏ qua bản cập nhật này."},
      {"members reordered after signing", reordered, text, "Chữ ký bản kê không khớp. Bỏ qua bản cập nhật này."},
      {"an empty manifest", "", text, "Chữ ký bản kê không khớp. Bỏ qua bản cập nhật này."},
  };
  // publish_signed_as replaces both served files, so each case sees only its own manifest and
  // signature pair.
  for (const auto& c : cases) {
    publish_signed_as(c.served, c.signature_file);
    auto fetched = fetch();
    if (c.message == nullptr) {
      EXPECT_TRUE(fetched) << c.what << ": " << fetched.error();
    } else {
      ASSERT_FALSE(fetched) << c.what;
      EXPECT_EQ(fetched.error(), c.message) << c.what;
    }
  }

  // One changed byte of the signature.
  std::string changed = signature;
  // Flipping one bit of byte 3 keeps the signature decodable and 64 bytes long. It therefore gets
  // past the decoding and length checks and fails only at verification, which gives the mismatch
  // message.
  changed[3] ^= 1;
  publish_signed_as(manifest, encode_base64(changed));
  auto fetched = fetch();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "Chữ ký bản kê không khớp. Bỏ qua bản cập nhật này.");
}

TEST_F(ManifestTest, TheKeyIsCheckedBeforeTheSignature) {
  const std::string manifest = manifest_json(kBundle, kShell);
  // The signature text is not Base64. Each bad key still gets its own key message, which shows the
  // key is checked first. Only the good key gets as far as the signature-decoding message.
  publish_signed_as(manifest, "not a signature");
  const struct {
    const char* what;
    std::string key_text;
    const char* message;
  } cases[] = {
      {"not Base64", "khóa", "Khóa công khai cập nhật hỏng."},
      {"31 bytes", encode_base64(updates_.key().public_key().substr(1)), "Khóa công khai cập nhật sai độ dài."},
      // y = p is no canonical coordinate.
      {"no curve point", encode_base64("\xed" + std::string(30, '\xff') + "\x7f"),
       "Khóa công khai cập nhật không hợp lệ."},
      {"a good key", updates_.key().public_key_base64(), "Chữ ký bản kê không đọc được."},
  };
  for (const auto& c : cases) {
    // Only the key changes between rounds; the origin stays the fixture's HTTPS server.
    updates_.write_deployment(updates_.server().https_origin(), c.key_text);
    auto fetched = fetch();
    ASSERT_FALSE(fetched) << c.what;
    EXPECT_EQ(fetched.error(), c.message) << c.what;
  }
}

TEST_F(ManifestTest, AfterTheSignatureTheContentIsChecked) {
  // Builds a manifest with the valid kBundle and a shell release whose file and digest vary. The
  // digest defaults to kDigest.
  auto with_shell_file = [](const std::string& file, const std::string& sha256 = kDigest) {
    return manifest_json(kBundle, release_json("0.3.0", file, 5000, sha256));
  };
  // One message covers every path and digest fault, so these cases differ only in their input.
  const char* const unusable = "Bản kê cập nhật có đường dẫn hoặc mã kiểm tra không hợp lệ.";
  // The accepted cases show two things. The digest check counts characters but does not require
  // hexadecimal. Back slashes and percent escapes are neither refused nor decoded. The bundle case
  // shows the same path rule applies to both releases.
  const struct {
    const char* what;
    std::string manifest;
    const char* message;  // none: accepted
  } cases[] = {
      {"schema version 2", R"({"schemaVersion":2,"bundle":)" + kBundle + R"(,"shell":)" + kShell + "}",
       "Bản kê cập nhật dùng định dạng chưa hỗ trợ."},
      {"an empty file", with_shell_file(""), unusable},
      {"a file from the root", with_shell_file("/win/setup.exe"), unusable},
      {"a file with a parent step", with_shell_file("win/../setup.exe"), unusable},
      {"a file with two dots in a name", with_shell_file("win/setup..exe"), unusable},
      {"a digest of 63 characters", with_shell_file("win/setup.exe", std::string(63, 'a')), unusable},
      {"a digest of 65 characters", with_shell_file("win/setup.exe", std::string(65, 'a')), unusable},
      {"a bad bundle file", manifest_json(release_json("1.4.0", "", 1, kDigest), kShell), unusable},
      {"64 characters that are not hexadecimal", with_shell_file("win/setup.exe", std::string(64, 'z')), nullptr},
      {"a relative path with back slashes and escapes", with_shell_file(R"(win\\Setup%201.0.exe)"), nullptr},
  };
  // publish signs every manifest, so each case passes the signature check and can fail only on its
  // content.
  for (const auto& c : cases) {
    updates_.publish(c.manifest);
    auto fetched = fetch();
    if (c.message == nullptr) {
      EXPECT_TRUE(fetched) << c.what << ": " << fetched.error();
    } else {
      ASSERT_FALSE(fetched) << c.what;
      EXPECT_EQ(fetched.error(), c.message) << c.what;
    }
  }

  // The body is signed but is not JSON. The message appends the parser's own position text.
  updates_.publish("<html>không phải JSON</html>");
  auto not_json = fetch();
  ASSERT_FALSE(not_json);
  EXPECT_EQ(not_json.error(), "Bản kê cập nhật không hợp lệ: expected value at line 1 column 1");
}

TEST_F(ManifestTest, StatusesAndUnreachableServersAreNamed) {
  const struct {
    int status;
    const char* status_text;
  } cases[] = {
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {599, "599 <unknown status code>"},
      {304, "304 Not Modified"},
  };
  updates_.publish(manifest_json(kBundle, kShell));
  const std::string address = updates_.server().https_origin() + "/manifest.json";
  for (const auto& c : cases) {
    // failing_requests = 1 fails only the next request, so each round's fault is used up by its
    // own fetch. Status 599 has no reason phrase, so the placeholder text appears in the message.
    // A 304 counts as a failure, not as an unchanged manifest.
    updates_.server().set_faults("/manifest.json", {.failing_requests = 1, .failing_status = c.status});
    auto fetched = fetch();
    ASSERT_FALSE(fetched) << c.status;
    EXPECT_EQ(fetched.error(),
              "Không tải được " + address + ": Máy chủ cập nhật trả mã " + std::string(c.status_text) + ".");
  }
  // The signature is never asked for after a failed manifest.
  EXPECT_TRUE(updates_.server().requests_for("/manifest.json.sig").empty());

  // Dropping the connection inside the body gives the read message, not the connection message.
  updates_.server().set_faults("/manifest.json", {.drop_midway = true});
  auto broken = fetch();
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error(), StartsWith("Không đọc được dữ liệu cập nhật: "));
  updates_.server().set_faults("/manifest.json", {});

  // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
  // fails.
  updates_.write_deployment("https://127.0.0.1:1", updates_.key().public_key_base64());
  auto unreachable = fetch();
  ASSERT_FALSE(unreachable);
  EXPECT_THAT(unreachable.error(), StartsWith("Không kết nối được máy chủ cập nhật: "));
}

// deployment.json may name a server in a folder, with a trailing "/": the
// manifest and its signature are asked for below that folder, never with
// "//".
TEST_F(ManifestTest, AServerInAFolderIsAskedBelowIt) {
  const std::string manifest = manifest_json(kBundle, kShell);
  updates_.server().serve("/x/manifest.json", manifest);
  // The trailing line feed is accepted, as the signature cases show.
  updates_.server().serve("/x/manifest.json.sig", encode_base64(updates_.key().sign(manifest)) + "\n");
  // With or without a trailing "/", both folders must resolve to /x/manifest.json. The base is
  // therefore joined with exactly one separator.
  for (const std::string folder : {"/x/", "/x"}) {
    updates_.write_deployment(updates_.server().https_origin() + folder, updates_.key().public_key_base64());
    auto fetched = fetch();
    EXPECT_TRUE(fetched) << folder << ": " << (fetched ? "" : fetched.error());
  }
  // requests() lists requests in arrival order. The expected paths show the manifest is fetched
  // before its signature each time, and that no "//" path was asked for.
  std::vector<std::string> paths;
  for (const auto& request : updates_.server().requests()) paths.push_back(request.path);
  EXPECT_THAT(paths, ElementsAre("/x/manifest.json", "/x/manifest.json.sig", "/x/manifest.json",
                                 "/x/manifest.json.sig"));
}

// A reply whose connection closes inside its head is no response; one that
// closes inside its body could not be read.
TEST_F(ManifestTest, AReplyCutOffInsideItsHeadIsNoResponse) {
  // Each case pairs a raw reply cut at some point with the expected prefix. A cut in the head
  // gives the connection message; a cut in the body gives the read message.
  for (const auto& c : cut_replies("Không kết nối được máy chủ cập nhật: ", "Không đọc được dữ liệu cập nhật: ")) {
    // The raw server sends the reply bytes exactly as given, so the client meets malformed HTTP
    // that the fixture server would not produce.
    RawReplyServer server(c.reply);
    updates_.write_deployment(server.origin(), updates_.key().public_key_base64());
    auto fetched = fetch();
    ASSERT_FALSE(fetched) << c.reply;
    EXPECT_THAT(fetched.error(), StartsWith(c.message)) << c.reply;
  }
}

// A reply of interim heads alone ends before any final head: it is no
// response, not a status; the final status after them is the reply's.
TEST_F(ManifestTest, InterimHeadsAloneAreNoResponse) {
  for (const auto& c : interim_replies("Không kết nối được máy chủ cập nhật: ")) {
    RawReplyServer server(c.reply);
    updates_.write_deployment(server.origin(), updates_.key().public_key_base64());
    auto fetched = fetch();
    ASSERT_FALSE(fetched) << c.reply;
    // message_for takes the full manifest address, because a final status after interim heads is
    // reported like any other status, with that address.
    EXPECT_THAT(fetched.error(), StartsWith(c.message_for(server.origin() + "/manifest.json"))) << c.reply;
  }
}

// A manifest or its signature is read up to 4 MiB; a server that sends more
// is cut off once that has passed, long before it has sent everything.
TEST_F(ManifestTest, AManifestOrSignatureOverFourMebibytesIsRefusedAsItArrives) {
  constexpr std::uint64_t kMebibyte = 1 << 20;
  std::string padded = manifest_json(kBundle, kShell);
  // Trailing white space is part of the signed bytes. A body of exactly 4 × 1048576 = 4194304
  // bytes must still be accepted, so the limit includes its edge.
  padded.resize(4 * kMebibyte, ' ');  // white space after the value, signed with it
  updates_.publish(padded);
  auto largest = fetch();
  EXPECT_TRUE(largest) << largest.error();

  for (const std::string path : {"/manifest.json", "/manifest.json.sig"}) {
    updates_.publish(manifest_json(kBundle, kShell));
    // A good manifest is published first, then one path's body is replaced with 256 MiB of filler.
    // The other file stays valid, so the failure comes from that path alone.
    updates_.server().serve_filler(path, 256 * kMebibyte);
    // body_bytes_sent is cumulative, so the difference isolates this fetch.
    const std::uint64_t sent_before = updates_.server().body_bytes_sent(path);
    auto refused = fetch();
    ASSERT_FALSE(refused) << path;
    EXPECT_THAT(refused.error(), StartsWith("Không đọc được dữ liệu cập nhật: ")) << path;
    // The 64 MiB bound leaves room for buffering while staying far below 256 MiB. This shows
    // reading stops while data is still arriving.
    EXPECT_LT(updates_.server().body_bytes_sent(path) - sent_before, 64 * kMebibyte) << path;
  }
}

TEST_F(ManifestTest, OnlyHttpsOrThisMachinesPlainHttpIsUsed) {
  updates_.publish(manifest_json(kBundle, kShell));
  const std::string key = updates_.key().public_key_base64();

  // Plain HTTP is accepted when the origin is the loopback server.
  updates_.write_deployment(updates_.server().http_origin(), key);
  auto loopback = fetch();
  EXPECT_TRUE(loopback) << loopback.error();

  // A plain HTTP origin on another host is refused before any request is made. The message names
  // that origin.
  updates_.write_deployment("http://updates.clipmora.vn", key);
  auto plain = fetch();
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(),
            "Không tạo được kết nối cập nhật: máy chủ cập nhật phải dùng HTTPS: http://updates.clipmora.vn");

  // A redirect is followed to https only.
  updates_.write_deployment(updates_.server().https_origin(), key);
  // The redirect target is the same server under its localhost name over HTTPS, and it is
  // followed.
  updates_.server().set_faults("/manifest.json", {.redirect_to = updates_.server().https_localhost_origin() + "/m"});
  updates_.server().serve("/m", manifest_json(kBundle, kShell));
  auto redirected = fetch();
  EXPECT_TRUE(redirected) << redirected.error();
  // A redirect to plain HTTP gives the connection message. /m is still asked for only once in all,
  // by the HTTPS redirect, so the plain target is never contacted.
  updates_.server().set_faults("/manifest.json", {.redirect_to = updates_.server().http_origin() + "/m"});
  auto downgraded = fetch();
  ASSERT_FALSE(downgraded);
  EXPECT_THAT(downgraded.error(), StartsWith("Không kết nối được máy chủ cập nhật: "));
  EXPECT_TRUE(updates_.server().requests_for("/m").size() == 1u);
}

// The reading rules of the records, without a server.
TEST(ManifestReading, ReleasesFollowTheReadersRules) {
  // Shell comes before bundle here, so the order of members within the object has no effect.
  auto read = [](const std::string& bundle) {
    return parse_manifest(R"({"schemaVersion":1,"shell":)" + kShell + R"(,"bundle":)" + bundle + "}");
  };
  // A digest of "x" and a file of "f" pass parsing. The path and digest checks are applied only by
  // fetch, after parsing.
  auto notes_absent = read(R"({"sha256":"x","size":1,"file":"f","version":"1"})");
  ASSERT_TRUE(notes_absent) << notes_absent.error();
  EXPECT_EQ(notes_absent->bundle.notes, "");
  EXPECT_EQ(notes_absent->bundle.min_shell_version, std::nullopt);
  EXPECT_EQ(notes_absent->bundle.published_at, std::nullopt);
  // A record may also be a seven-element array. From these values, notes is third and size sixth;
  // the whole-manifest array below puts the minimum shell version second.
  auto as_array = read(R"(["1.4.0",null,"ghi chú",null,"f",7,"x"])");
  ASSERT_TRUE(as_array) << as_array.error();
  EXPECT_EQ(as_array->bundle.notes, "ghi chú");
  EXPECT_EQ(as_array->bundle.size, 7u);
  // A whole manifest may be an array of schema version, bundle and shell.
  auto whole_array = parse_manifest(R"([1,["1",null,"",null,"f",1,"x"],["2","0.1","",null,"g",2,"y"]])");
  ASSERT_TRUE(whole_array) << whole_array.error();
  EXPECT_EQ(whole_array->shell.min_shell_version, "0.1");

  const struct {
    const char* what;
    std::string text;
    const char* fault;
  } refused[] = {
      {"notes null", R"({"version":"1","notes":null,"file":"f","size":1,"sha256":"x"})", "invalid type: null"},
      {"a member twice", R"({"version":"1","version":"2","file":"f","size":1,"sha256":"x"})",
       "duplicate field `version`"},
      {"file and sha256 missing", R"({"version":"1","size":1})", "missing field `file`"},
      {"a negative size", R"({"version":"1","file":"f","size":-1,"sha256":"x"})", "invalid value: integer `-1`"},
      {"a fractional size", R"({"version":"1","file":"f","size":1.5,"sha256":"x"})", "invalid type: floating point"},
      {"six values", R"(["1",null,"",null,"f",1])", "invalid length 6, expected struct ReleaseFile with 7 elements"},
      {"eight values", R"(["1",null,"",null,"f",1,"x",null])", "trailing characters"},
  };
  // Each refusal carries both the specific fault and the parser's position suffix.
  for (const auto& c : refused) {
    auto result = read(c.text);
    ASSERT_FALSE(result) << c.what;
    EXPECT_THAT(result.error(), HasSubstr(c.fault)) << c.what;
    EXPECT_THAT(result.error(), HasSubstr(" at line 1 column ")) << c.what;
  }

  // The schema version must be a non-negative integer that fits 32 bits. 4294967296 is 2^32, one
  // past the range.
  for (const char* schema : {"4294967296", "-1", "1.0"}) {
    auto result = parse_manifest(std::string(R"({"schemaVersion":)") + schema + R"(,"bundle":)" + kShell +
                                 R"(,"shell":)" + kShell + "}");
    EXPECT_FALSE(result) << schema;
  }
  // 4294967295 is 2^32 − 1, the largest accepted. parse_manifest does not refuse unsupported
  // versions; fetch does.
  auto largest = parse_manifest(R"({"schemaVersion":4294967295,"bundle":)" + kShell + R"(,"shell":)" + kShell + "}");
  ASSERT_TRUE(largest) << largest.error();
  EXPECT_EQ(largest->schema_version, 4294967295u);
  // A missing release is refused, and the error begins with the missing member's name.
  auto missing_shell = parse_manifest(R"({"schemaVersion":1,"bundle":)" + kShell + "}");
  ASSERT_FALSE(missing_shell);
  EXPECT_THAT(missing_shell.error(), StartsWith("missing field `shell`"));
}

}  // namespace
}  // namespace clipmora::testing
