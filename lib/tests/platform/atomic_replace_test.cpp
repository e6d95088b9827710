// Replacing a document: what a writer killed half-way leaves beside it goes
// with the next replacement, what a writer still at work writes stays.

#include "platform/atomic_replace.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/utf8_text.h"
#include "platform/file_lock.h"
#include "platform/pipes.h"
#include "platform/random_uuid.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

const ReplaceMessages kMessages{.create = "tạo: {}", .write = "ghi: {}", .rename = "đổi tên: {}"};

std::string temporary_name(const std::string& stem) { return "." + stem + "." + random_uuid_v4() + ".tmp"; }

std::vector<std::string> temporary_files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& name : folder_entries(folder)) {
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

// A writer in a child process that stops half-way through writing its
// temporary file: past the file size limit its write raises SIGXFSZ, whose
// handler reports on a pipe and waits for the end of another pipe.
int stopped_report_fd = -1;
int resume_fd = -1;

void report_and_wait(int) {
  (void)::write(stopped_report_fd, "s", 1);
  char ignored;
  (void)::read(resume_fd, &ignored, 1);
}

class StoppedWriter {
 public:
  StoppedWriter(const std::filesystem::path& target, std::size_t written_before_stop) {
    auto stopped = open_pipe();
    auto resume = open_pipe();
    if (!stopped || !resume) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      stopped->read_end.reset();
      resume->write_end.reset();
      stopped_report_fd = stopped->write_end.get();
      resume_fd = resume->read_end.get();
      struct sigaction action {};
      action.sa_handler = report_and_wait;
      ::sigaction(SIGXFSZ, &action, nullptr);
      const rlimit limit{written_before_stop, written_before_stop};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      (void)replace_file_atomically(target, std::string(2 * written_before_stop, 'n'), kMessages);
      ::_exit(0);
    }
    stopped_ = std::move(stopped->read_end);
    resume_ = std::move(resume->write_end);
  }

  ~StoppedWriter() { kill(); }

  // Whether the writer reported its stop within the deadline.
  bool has_stopped() {
    if (pid_ <= 0) return false;
    pollfd readable{stopped_.get(), POLLIN, 0};
    if (!eventually([&] { return ::poll(&readable, 1, 0) == 1; })) return false;
    char report = 0;
    const auto got = read_some(stopped_.get(), &report, 1);
    return got && *got == 1 && report == 's';
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  UniqueFd stopped_;
  UniqueFd resume_;
};

TEST(AtomicReplaceTest, TheTemporaryFileOfAKilledWriterGoesWithTheNextReplacementThatOfALiveOneStays) {
  TempFolder folder;
  const auto target = folder / "project.json";
  ASSERT_TRUE(replace_file_atomically(target, "cũ", kMessages));

  StoppedWriter writer(target, 4096);
  ASSERT_TRUE(writer.has_stopped());
  const auto left = temporary_files_in(folder.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(folder / left[0]), 4096u);

  ASSERT_TRUE(replace_file_atomically(target, "mới", kMessages));
  EXPECT_EQ(temporary_files_in(folder.path()), left) << "the writer still writes it";
  EXPECT_EQ(file_text(target), "mới");

  writer.kill();
  EXPECT_EQ(temporary_files_in(folder.path()), left);
  ASSERT_TRUE(replace_file_atomically(target, "mới hơn", kMessages));
  EXPECT_THAT(folder_entries(folder.path()), ElementsAre("project.json"));
  EXPECT_EQ(file_text(target), "mới hơn");
}

TEST(AtomicReplaceTest, OnlyUnheldTemporaryFilesNamedForTheDocumentAreRemoved) {
  TempFolder folder;
  const auto target = folder / "project.json";
  std::ofstream(target) << "cũ";
  const std::string uuid = random_uuid_v4();
  std::string upper_case_uuid = uuid;
  for (char& c : upper_case_uuid) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct LeftFile {
    std::string name;
    bool removed;
  };
  const std::vector<LeftFile> left = {
      {".project." + uuid + ".tmp", true},
      {temporary_name("project"), true},
      {".project.new.tmp", false},
      {".project." + upper_case_uuid + ".tmp", false},
      {"project." + uuid + ".tmp", false},
      {".project.json." + uuid + ".tmp", false},
      {".state." + uuid + ".tmp", false},
      {".project." + uuid + ".deleting", false},
      {"ghi-chu.txt", false},
  };
  for (const auto& file : left) std::ofstream(folder / file.name) << "x";
  // Empty: a writer killed before its first byte, or one that has not
  // locked its new file yet, told apart by the file's age.
  const std::string unwritten_old = temporary_name("project");
  const std::string unwritten_new = temporary_name("project");
  std::ofstream(folder / unwritten_old).close();
  std::ofstream(folder / unwritten_new).close();
  const auto two_minutes_ago = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
  std::filesystem::last_write_time(folder / unwritten_old, two_minutes_ago);
  const std::string held_name = temporary_name("project");
  auto held = FileLock::create(folder / held_name);  // as a writer at work holds it
  ASSERT_TRUE(held) << held.error();

  ASSERT_TRUE(replace_file_atomically(target, "mới", kMessages));
  std::vector<std::string> expected = {"project.json", held_name, unwritten_new};
  for (const auto& file : left) {
    if (!file.removed) expected.push_back(file.name);
  }
  EXPECT_THAT(folder_entries(folder.path()), UnorderedElementsAreArray(expected));
  EXPECT_EQ(file_text(target), "mới");
}

// Names up to the longest a file system here takes, 255 bytes: a temporary
// name 42 bytes longer than its document's would not fit.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(AtomicReplaceTest, EveryNameTheFileSystemTakesCanBeWrittenAndItsLeftoversSwept) {
  const std::string names[] = {
      repeated("a", 213) + ".json",        // the longest stem whose temporary name fits uncut
      repeated("a", 214) + ".json",        // the shortest that must be cut
      repeated("a", 250) + ".json",        // 255 bytes
      repeated("b", 255),                  // no extension
      "a" + repeated("ệ", 83) + ".json",   // 255 bytes: the cut falls inside a letter of three
      repeated("tập.", 39) + "mp4.transcript.json",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    TempFolder folder;
    const auto target = folder / name;
    ASSERT_TRUE(replace_file_atomically(target, "cũ", kMessages));
    EXPECT_EQ(file_text(target), "cũ");

    // A writer killed half-way leaves its temporary file, whose name fits
    // the file system and is still text; the next replacement sweeps it.
    StoppedWriter writer(target, 4096);
    ASSERT_TRUE(writer.has_stopped());
    writer.kill();
    const auto left = temporary_files_in(folder.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LE(left[0].size(), 255u);
    EXPECT_TRUE(is_valid_utf8(left[0]));

    ASSERT_TRUE(replace_file_atomically(target, "mới", kMessages));
    EXPECT_THAT(folder_entries(folder.path()), ElementsAre(name));
    EXPECT_EQ(file_text(target), "mới");
  }
}

}  // namespace
}  // namespace clipmora::testing
