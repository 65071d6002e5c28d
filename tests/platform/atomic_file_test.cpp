#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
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

// finish() makes a file complete on the disk without its taking the name: several files
// can all be finished before the first of them replaces anything.
TEST(AtomicFile, FinishedButNotCommittedReplacesNothing) {
  test::TempFolder folder;
  const std::string destination = folder.write("out.csv", "previous\n");
  {
    Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(destination);
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(file.value()->write("new\n", 4));
    const std::optional<RunError> failure = file.value()->finish();
    ASSERT_FALSE(failure) << failure->message();
    EXPECT_EQ(folder.read("out.csv"), "previous\n");
    EXPECT_EQ(folder.entries().size(), 2u);  // the finished temporary file beside it
  }
  EXPECT_EQ(folder.read("out.csv"), "previous\n");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.csv"});

  Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(destination, "the report");
  ASSERT_TRUE(file.ok()) << file.error().message();
  ASSERT_TRUE(file.value()->write("new\n", 4));
  ASSERT_FALSE(file.value()->finish());
  const std::optional<RunError> failure = file.value()->commit();
  ASSERT_FALSE(failure) << failure->message();
  EXPECT_EQ(folder.read("out.csv"), "new\n");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.csv"});
}

#ifndef _WIN32
/// The pages of the file at `path` that are in the system's cache. The file is mapped and
/// never read through the mapping, so asking does not bring pages in.
std::size_t cachedPages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat status{};
  if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size == 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return 0;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  std::size_t cached = 0;
  if (::mincore(map, size, resident.data()) == 0) {
    for (const unsigned char r : resident) cached += r & 1;
  }
  ::munmap(map, size);
  return cached;
}

// The file about to be replaced gives up its cached pages when the new one is created, so
// that their memory serves the new file; its bytes stay until the new file takes its name.
TEST(AtomicFile, TheFileItWillReplaceLeavesTheCacheAndKeepsItsBytes) {
  test::TempFolder folder;
  struct statfs fileSystem{};
  ASSERT_EQ(::statfs(folder.path().c_str(), &fileSystem), 0);
  if (fileSystem.f_type == TMPFS_MAGIC) GTEST_SKIP() << "pages in memory are all that a tmpfs file has";
  const std::string previous = content(std::size_t{4} << 20);
  const std::string destination = folder.write("out.csv", previous);
  {
    // Written back and read again: clean pages in the cache.
    const int fd = ::open(destination.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  ASSERT_TRUE(folder.read("out.csv") == previous);
  ASSERT_GT(cachedPages(destination), 0U);

  Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(destination);
  ASSERT_TRUE(file.ok()) << file.error().message();
  EXPECT_EQ(cachedPages(destination), 0U);
  EXPECT_TRUE(folder.read("out.csv") == previous);

  ASSERT_TRUE(file.value()->write("new\n", 4));
  const std::optional<RunError> failure = file.value()->commit();
  ASSERT_FALSE(failure) << failure->message();
  EXPECT_EQ(folder.read("out.csv"), "new\n");
}

// What stands at the destination may be a FIFO, which the new file replaces: opening it to
// drop its pages must not wait for a program to write to it.
TEST(AtomicFile, AFifoAtTheDestinationIsReplacedWithoutWaitingForAWriter) {
  test::TempFolder folder;
  const std::string destination = folder.path("out.csv");
  ASSERT_EQ(::mkfifo(destination.c_str(), 0600), 0);
  // Should the open wait, a writer lets it through after a while, so that the test ends.
  std::promise<void> created;
  bool released = false;
  std::thread watchdog([&, done = created.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
    released = true;
    const int writer = ::open(destination.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  });
  Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(destination);
  created.set_value();
  watchdog.join();
  ASSERT_FALSE(released) << "creating the file waited for a writer of the FIFO at its destination";
  ASSERT_TRUE(file.ok()) << file.error().message();
  ASSERT_TRUE(file.value()->write("new\n", 4));
  const std::optional<RunError> failure = file.value()->commit();
  ASSERT_FALSE(failure) << failure->message();
  EXPECT_EQ(folder.read("out.csv"), "new\n");
}
#endif

/// A run's files as one set: three files, each with an earlier one at its destination
/// unless the case says otherwise.
struct FileSetCase {
  const char* name;
  bool earlierFiles;
  /// Of the three destinations, the one where a folder appears once the files are written
  /// (-1: none).
  int folderAt;
  bool commit;
};

class FileSetTest : public ::testing::TestWithParam<FileSetCase> {};

TEST_P(FileSetTest, NamesEveryFileOrNone) {
  const FileSetCase& c = GetParam();
  test::TempFolder folder;
  const std::vector<std::string> names = {"x_grouped.csv", "x_problems.csv", "x_report.json"};
  if (c.earlierFiles) {
    for (const std::string& name : names) folder.write(name, "earlier " + name);
  }
  {
    platform::FileSet set;
    for (const std::string& name : names) {
      Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(folder.path(name), name);
      ASSERT_TRUE(file.ok()) << file.error().message();
      ASSERT_TRUE(file.value()->write(("new " + name).data(), 4 + name.size()));
      set.add(std::move(file.value()));
    }
    if (c.folderAt >= 0) {
      const auto index = static_cast<std::size_t>(c.folderAt);
      std::filesystem::remove(folder.fsPath(names[index]));
      std::filesystem::create_directories(folder.fsPath(names[index] + "/inside"));
    }
    if (c.commit) {
      const std::optional<RunError> failure = set.commit();
      if (c.folderAt >= 0) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->file, folder.path(names[static_cast<std::size_t>(c.folderAt)]));
        EXPECT_NE(failure->message().find("a folder has " + names[static_cast<std::size_t>(c.folderAt)] + "'s name"),
                  std::string::npos)
            << failure->message();
      } else {
        ASSERT_FALSE(failure) << failure->message();
      }
    }
  }
  const bool named = c.commit && c.folderAt < 0;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (static_cast<int>(i) == c.folderAt) {
      expected.push_back(names[i]);  // the folder, with what it holds
      EXPECT_TRUE(std::filesystem::is_directory(folder.fsPath(names[i] + "/inside")));
      continue;
    }
    if (named) {
      EXPECT_EQ(folder.read(names[i]), "new " + names[i]);
    } else if (c.earlierFiles) {
      EXPECT_EQ(folder.read(names[i]), "earlier " + names[i]);
    } else {
      continue;
    }
    expected.push_back(names[i]);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.entries(), expected) << "no temporary file, nothing set aside stays";
}

INSTANTIATE_TEST_SUITE_P(
    AtomicFile, FileSetTest,
    ::testing::Values(FileSetCase{"AllNew", false, -1, true}, FileSetCase{"ReplacesEveryEarlierFile", true, -1, true},
                      FileSetCase{"AFolderInTheWayOfTheLast", true, 2, true},
                      FileSetCase{"AFolderInTheWayOfTheFirst", true, 0, true},
                      FileSetCase{"AFolderInTheWayWithoutEarlierFiles", false, 1, true},
                      FileSetCase{"DroppedUnnamed", true, -1, false}),
    [](const ::testing::TestParamInfo<FileSetCase>& test) { return std::string(test.param.name); });

struct ReplaceFailureCase {
  const char* name;
  unsigned long systemError;
  bool destinationReadOnly;
  const char* says;
  const char* doesNotSay;
};

class ReplaceFailure : public ::testing::TestWithParam<ReplaceFailureCase> {};

// Windows refuses to replace a read-only file with "access denied", the error it also gives
// for a file that another program is deleting; only the read-only mark tells them apart.
TEST_P(ReplaceFailure, NamesTheCauseTheUserCanMend) {
  const ReplaceFailureCase& c = GetParam();
  const std::string reason = platform::replaceFailureReason("the grouped file", c.systemError, c.destinationReadOnly,
                                                            "the system's text");
  EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
  EXPECT_EQ(reason.find(c.doesNotSay), std::string::npos) << reason;
  EXPECT_EQ(reason.rfind("the grouped file could not replace the file at its path", 0), 0u) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    AtomicFile, ReplaceFailure,
    ::testing::Values(
        ReplaceFailureCase{"ReadOnly", 5, true, "which is read-only; clear \"Read-only\"", "close any program"},
        ReplaceFailureCase{"DeniedNotReadOnly", 5, false, "(the system's text); close any program", "read-only"},
        ReplaceFailureCase{"SharingViolation", 32, false, "close any program that has it open", "read-only"},
        ReplaceFailureCase{"SharingViolationOfReadOnly", 32, true, "close any program that has it open", "read-only"},
        ReplaceFailureCase{"NotWindows", 0, false, "close any program that has it open", "read-only"}),
    [](const ::testing::TestParamInfo<ReplaceFailureCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qelvo
