// A download's body into its file: bytes counted, limited before they are
// written, written at their place, hashed.

#include "downloads/hashed_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "testing/digests.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

class HashedFileWriterTest : public ::testing::Test {
 protected:
  UniqueFd open_target() {
    auto file = open_for_writing(target_);
    EXPECT_TRUE(file) << file.error();
    return std::move(*file);
  }

  TempFolder folder_;
  std::filesystem::path target_ = folder_ / "download.part";
};

TEST_F(HashedFileWriterTest, ChunksUpToTheExpectedSizeAreWrittenAndHashed) {
  UniqueFd file = open_target();
  HashedFileWriter writer(file.get(), 0, 12);
  for (std::string_view chunk : {"xin ", "", "chào", " !"}) EXPECT_FALSE(writer.take(chunk)) << chunk;
  EXPECT_EQ(writer.received(), 11u);
  EXPECT_FALSE(writer.take("?"));
  EXPECT_EQ(writer.received(), 12u);
  EXPECT_EQ(writer.finish_hex(), sha256_of("xin chào !?"));
  EXPECT_EQ(file_text(target_), "xin chào !?");
}

TEST_F(HashedFileWriterTest, AChunkPastTheExpectedSizeIsRefusedBeforeAnythingOfItIsWritten) {
  UniqueFd file = open_target();
  HashedFileWriter writer(file.get(), 0, 5);
  EXPECT_FALSE(writer.take("abc"));
  auto refused = writer.take("def");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->refusal, HashedFileWriter::Refusal::too_long);
  EXPECT_EQ(writer.received(), 3u);
  EXPECT_EQ(writer.finish_hex(), sha256_of("abc"));
  EXPECT_EQ(file_text(target_), "abc");

  // Nothing at all may come when nothing is expected.
  HashedFileWriter empty(file.get(), 0, 0);
  EXPECT_TRUE(empty.take("x"));
  EXPECT_EQ(empty.finish_hex(), sha256_of(""));
}

TEST_F(HashedFileWriterTest, TwoWritersFillTheirOwnRangesOfOneFile) {
  UniqueFd file = open_target();
  HashedFileWriter second(file.get(), 4, 4);
  HashedFileWriter first(file.get(), 0, 4);
  EXPECT_FALSE(second.take("5678"));
  EXPECT_FALSE(first.take("12"));
  EXPECT_FALSE(first.take("34"));
  EXPECT_EQ(file_text(target_), "12345678");
  EXPECT_EQ(first.finish_hex(), sha256_of("1234"));
}

TEST_F(HashedFileWriterTest, AFileThatRefusesTheBytesGivesTheSystemsText) {
  ASSERT_TRUE(write_file_bytes(target_, ""));
  UniqueFd read_only(::open(target_.c_str(), O_RDONLY | O_CLOEXEC));
  HashedFileWriter writer(read_only.get(), 0, 10);
  auto refused = writer.take("abc");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->refusal, HashedFileWriter::Refusal::not_written);
  EXPECT_EQ(refused->cause, "Bad file descriptor");
  EXPECT_EQ(writer.received(), 0u);
}

}  // namespace
}  // namespace clipmora::testing
