#include "platform/file_facts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/platform.h"
#include "support/temp_folder.h"

namespace qelvo::platform {
namespace {

using namespace std::chrono;

TEST(UtcDateTime, WritesTheInstantInUtcToTheSecond) {
  struct Case {
    sys_time<milliseconds> when;
    const char* text;
  };
  const Case cases[] = {
      {sys_days{1970y / 1 / 1}, "1970-01-01T00:00:00Z"},
      // Leap day, last second of a day, a fraction of a second cut off (not rounded).
      {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59Z"},
      // Before 1970 the fraction still goes towards the earlier second.
      {sys_days{1970y / 1 / 1} - 1ms, "1969-12-31T23:59:59Z"},
      {sys_days{2026y / 12 / 31} + 9h + 5min + 7s, "2026-12-31T09:05:07Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(utcDateTime(c.when), c.text);
}

TEST(FactsOfFile, AbsolutePathAndTheFilesModificationTime) {
  const test::TempFolder folder("facts ü");
  const std::string path = folder.write("a b.csv", "abc");
  const auto stamp = sys_days{2025y / 6 / 30} + 12h + 34min + 56s;
  std::filesystem::last_write_time(folder.fsPath("a b.csv"), file_clock::from_sys(stamp));
  const FileFacts facts = factsOfFile(path, 3, "digest");
  EXPECT_EQ(pathFromUtf8(facts.path), std::filesystem::absolute(folder.fsPath("a b.csv")).lexically_normal());
  EXPECT_TRUE(pathFromUtf8(facts.path).is_absolute());
  EXPECT_EQ(facts.modified, "2025-06-30T12:34:56Z");
  EXPECT_EQ(facts.bytes, 3u);
  EXPECT_EQ(facts.sha256, "digest");

  // A file that is gone has no time.
  EXPECT_EQ(factsOfFile(folder.path("gone.csv"), 0, "").modified, "");
}

}  // namespace
}  // namespace qelvo::platform
