#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/platform.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

/// `size` bytes that differ from block to block, so that a block written twice or left out
/// shows.
std::string content(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i / 4093 + i) % 26);
  return text;
}

// Large files are flushed to the disk on another thread while they are written: every byte
// must still arrive once and in order, however the writes fall around the flushes.
TEST(AtomicFile, WritesEveryByteInOrderAcrossBackgroundFlushes) {
  const std::size_t mb = std::size_t{1} << 20;
  const std::size_t sizes[] = {0, 1, 16 * mb - 1, 16 * mb + 1, 45 * mb + 12345};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    test::TempFolder folder;
    const std::string destination = folder.write("out.csv", "previous\n");
    const std::string expected = content(size);
    Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(destination);
    ASSERT_TRUE(file.ok()) << file.error().message();
    // Writes of uneven sizes, as the writer's blocks are.
    for (std::size_t at = 0, step = 3 * mb + 7; at < size; at += step) {
      ASSERT_TRUE(file.value()->write(expected.data() + at, std::min(step, size - at)));
    }
    const std::optional<RunError> failure = file.value()->commit();
    ASSERT_FALSE(failure) << failure->message();
    EXPECT_TRUE(folder.read("out.csv") == expected);  // not EXPECT_EQ: no 45 MB diff on failure
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.csv"});
  }
}

TEST(AtomicFile, DroppedWhileFlushingLeavesTheDestinationAsItWas) {
  test::TempFolder folder;
  const std::string destination = folder.write("out.csv", "previous\n");
  {
    Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(destination);
    ASSERT_TRUE(file.ok()) << file.error().message();
    const std::string block = content(std::size_t{20} << 20);
    ASSERT_TRUE(file.value()->write(block.data(), block.size()));
    ASSERT_TRUE(file.value()->write(block.data(), block.size()));
  }
  EXPECT_EQ(folder.read("out.csv"), "previous\n");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.csv"});
}

}  // namespace
}  // namespace qelvo
