// Which entries of the component index may be used.

#include "components/component_entry_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace clipmora {
namespace {

const std::vector<std::string> kHosts = {"github.com", "huggingface.co"};
const std::string kDigest(64, 'a');

// A usable entry: one part of 10 bytes below the base URL.
Component usable() {
  Component component;
  component.id = "ffmpeg";
  component.version = "7.1";
  component.size = 10;
  component.sha256 = kDigest;
  component.parts = {Part{"ffmpeg/7.1.zip", std::nullopt, std::nullopt, 10, kDigest}};
  return component;
}

struct EntryCase {
  const char* what;
  std::function<void(Component&)> change;
  bool kept;
};

TEST(ComponentEntryCheck, KeepsOnlyEntriesTheEngineMayActOn) {
  const EntryCase cases[] = {
      {"a plain entry", [](Component&) {}, true},
      {"no parts", [](Component& c) { c.parts.clear(); c.size = 0; }, false},
      {"a part url on an allowed host", [](Component& c) { c.parts[0].url = "https://github.com/a/b.zip"; }, true},
      {"an allowed host in upper case", [](Component& c) { c.parts[0].url = "https://GitHub.COM/a/b.zip"; }, true},
      {"an allowed host with a port", [](Component& c) { c.parts[0].url = "https://github.com:8443/a"; }, true},
      {"http", [](Component& c) { c.parts[0].url = "http://github.com/a/b.zip"; }, false},
      {"a subdomain", [](Component& c) { c.parts[0].url = "https://objects.github.com/a"; }, false},
      {"another host", [](Component& c) { c.parts[0].url = "https://example.com/a"; }, false},
      {"a host behind a user name", [](Component& c) { c.parts[0].url = "https://github.com@evil.test/a"; }, false},
      {"a host behind a backslash and a user name",
       [](Component& c) { c.parts[0].url = "https://github.com\\@evil.test/a"; }, false},
      {"a relative url", [](Component& c) { c.parts[0].url = "/a/b.zip"; }, false},
      {"a file with inner folders", [](Component& c) { c.parts[0].file = "tools/ffmpeg/7.1/part-1"; }, true},
      {"a file with ..", [](Component& c) { c.parts[0].file = "tools/../secret"; }, false},
      {"a file from the root", [](Component& c) { c.parts[0].file = "/etc/passwd"; }, false},
      {"no file and no url", [](Component& c) { c.parts[0].file.clear(); }, false},
      {"a file holding NUL", [](Component& c) { c.parts[0].file = std::string("ffmpeg/7.1.zip\0/other", 21); }, false},
      // A range's last byte is rangeStart + size - 1, which must not pass 2^64 - 1.
      {"a range at the start", [](Component& c) { c.parts[0].range_start = 0; }, true},
      {"a range ending at the last byte position",
       [](Component& c) { c.parts[0].range_start = UINT64_MAX - 9; }, true},
      {"a range one byte past the last position", [](Component& c) { c.parts[0].range_start = UINT64_MAX - 8; }, false},
      {"a range far past the last position", [](Component& c) { c.parts[0].range_start = UINT64_MAX; }, false},
      {"binDir .", [](Component& c) { c.bin_dir = "."; }, true},
      {"binDir bin", [](Component& c) { c.bin_dir = "bin"; }, true},
      {"binDir with a separator", [](Component& c) { c.bin_dir = "a/bin"; }, false},
      {"binDir with a backslash", [](Component& c) { c.bin_dir = "a\\bin"; }, false},
      {"binDir ..", [](Component& c) { c.bin_dir = ".."; }, false},
      {"directory with ..", [](Component& c) { c.directory = "x..y"; }, false},
      {"a fileName", [](Component& c) { c.file_name = "ggml-model.bin"; }, true},
      {"a fileName with a colon", [](Component& c) { c.file_name = "C:model.bin"; }, false},
      {"an empty fileName", [](Component& c) { c.file_name = ""; }, false},
      {"no fileName and no archive", [](Component& c) { c.archive = false; }, false},
      {"a fileName and no archive", [](Component& c) { c.archive = false; c.file_name = "m.bin"; }, true},
      {"sizes one byte short", [](Component& c) { c.size = 11; }, false},
      {"sizes one byte over", [](Component& c) { c.size = 9; }, false},
      {"a digest of 63 characters", [](Component& c) { c.sha256.pop_back(); }, false},
      {"an upper-case digest (compared later)", [](Component& c) { c.sha256 = std::string(64, 'A'); }, true},
      // Names that become the part file and the install folder.
      {"an id with a separator", [](Component& c) { c.id = "../../x"; }, false},
      {"an id .", [](Component& c) { c.id = "."; }, false},
      {"an empty id", [](Component& c) { c.id.clear(); }, false},
      {"a version with a backslash", [](Component& c) { c.version = "7\\1"; }, false},
      {"a version ..", [](Component& c) { c.version = ".."; }, false},
  };
  for (const auto& entry : cases) {
    Component component = usable();
    entry.change(component);
    EXPECT_EQ(validate_component_entry(component, kHosts), entry.kept) << entry.what;
  }
}

TEST(ComponentEntryCheck, PartSizesThatOverflowNeverAddUp) {
  Component component = usable();
  component.parts.push_back(component.parts[0]);
  component.parts[0].size = UINT64_MAX;
  component.parts[1].size = 11;
  component.size = 10;  // UINT64_MAX + 11 wraps to 10
  EXPECT_FALSE(validate_component_entry(component, kHosts));
}

TEST(ComponentEntryCheck, HostsOfHttpsUrls) {
  EXPECT_EQ(https_url_host("https://GitHub.com/x"), "github.com");
  EXPECT_EQ(https_url_host("HTTPS://github.com"), "github.com");
  EXPECT_EQ(https_url_host("https://github.com:443?x#y"), "github.com");
  for (const char* refused : {"https:github.com/x", "https:///x", "https://git hub.com/", "https://[::1]/",
                              "https://%67ithub.com/", "https://github.com:44x/", "https://gïthub.com/",
                              "https://a@github.com/", "ftp://github.com/", "",
                              // The HTTP client reads the host after the "@": evil.test.
                              "https://github.com\\@evil.test/", "https://github.com:443\\@evil.test/x"}) {
    EXPECT_EQ(https_url_host(refused), std::nullopt) << refused;
  }
}

TEST(ComponentEntryCheck, SafeNameComponents) {
  for (const char* safe : {"ffmpeg", "7.1-static", "large-v3.turbo", "a b"}) EXPECT_TRUE(is_safe_name_component(safe));
  for (const char* unsafe : {"", ".", "..", "a..b", "a/b", "a\\b", "C:", "/"}) {
    EXPECT_FALSE(is_safe_name_component(unsafe)) << unsafe;
  }
  EXPECT_FALSE(is_safe_name_component(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace clipmora
