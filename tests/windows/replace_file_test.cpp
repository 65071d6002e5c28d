// Replacing a grouped file on Windows, where another program (a spreadsheet, say) may hold
// it open: the old file is either replaced whole or left exactly as it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "run/grouping_run.h"
#include "support/episode_line.h"
#include "support/grouped_file.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

const std::string kOldGrouped = "an older grouped file\r\n";

/// A folder with an episode file and an older grouped file beside it.
class ReplaceGroupedFile : public ::testing::Test {
 protected:
  ReplaceGroupedFile() {
    folder.write("episodes.csv", test::sampleRecord("1") + "\r\n" + test::sampleRecord("2") + "\r\n");
    folder.write("episodes_grouped.csv", kOldGrouped);
    request.inputPath = folder.path("episodes.csv");
    request.outputPath = folder.path("episodes_grouped.csv");
  }

  /// Opens `name` in the folder the way another program would, with `shareMode`.
  [[nodiscard]] HANDLE holdOpen(const char* name, DWORD access, DWORD shareMode) const {
    const HANDLE handle = CreateFileW(folder.fsPath(name).c_str(), access, shareMode, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    return handle;
  }

  [[nodiscard]] std::vector<std::string> expectedEntries() const { return {"episodes.csv", "episodes_grouped.csv"}; }

  test::TempFolder folder{"replace"};
  RunRequest request;
};

TEST_F(ReplaceGroupedFile, ExistingFileIsReplacedAndNoTemporaryFileIsLeft) {
  const Result<GroupingResult> result = GroupingRun::perform(request);

  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(folder.read("episodes_grouped.csv"),
            test::groupedText({test::sampleRecord("1"), test::sampleRecord("2")}, result.value(), "\r\n"));
  EXPECT_EQ(folder.entries(), expectedEntries());
}

struct HolderCase {
  const char* name;
  DWORD access;
  DWORD shareMode;
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

class GroupedFileHeldOpen : public ReplaceGroupedFile, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(GroupedFileHeldOpen, RunFailsClearlyAndLeavesTheOldFile) {
  const HANDLE holder = holdOpen("episodes_grouped.csv", GetParam().access, GetParam().shareMode);

  const Result<GroupingResult> result = GroupingRun::perform(request);
  CloseHandle(holder);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().file, request.outputPath);
  EXPECT_NE(result.error().reason.find("close any program that has it open"), std::string::npos)
      << result.error().message();
  EXPECT_EQ(folder.read("episodes_grouped.csv"), kOldGrouped);
  EXPECT_EQ(folder.entries(), expectedEntries());
}

// Without FILE_SHARE_DELETE no other program may rename over the file, whatever else it shares.
INSTANTIATE_TEST_SUITE_P(
    ShareModes, GroupedFileHeldOpen,
    ::testing::Values(HolderCase{"ReadNoSharing", GENERIC_READ, 0},
                      HolderCase{"WriteNoSharing", GENERIC_WRITE, 0},
                      HolderCase{"ReadSharingRead", GENERIC_READ, FILE_SHARE_READ},
                      HolderCase{"ReadSharingReadWrite", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE}),
    [](const ::testing::TestParamInfo<HolderCase>& c) { return std::string(c.param.name); });

struct InputHolderCase {
  const char* name;
  DWORD access;
  DWORD shareMode;
  bool readable;
};

void PrintTo(const InputHolderCase& c, std::ostream* os) { *os << c.name; }

class InputHeldOpen : public ReplaceGroupedFile, public ::testing::WithParamInterface<InputHolderCase> {};

TEST_P(InputHeldOpen, IsReadWhenTheHolderSharesReadingElseFailsClearly) {
  const HANDLE holder = holdOpen("episodes.csv", GetParam().access, GetParam().shareMode);

  const Result<GroupingResult> result = GroupingRun::perform(request);
  CloseHandle(holder);

  if (GetParam().readable) {
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->size(), 2u);
    EXPECT_NE(folder.read("episodes_grouped.csv"), kOldGrouped);
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().file, request.inputPath);
    EXPECT_NE(result.error().reason.find("no other program locks it"), std::string::npos) << result.error().message();
    EXPECT_EQ(folder.read("episodes_grouped.csv"), kOldGrouped);
  }
}

// A spreadsheet that has the file open for editing but lets others read it must not stop
// a run; one that shares nothing must.
INSTANTIATE_TEST_SUITE_P(
    ShareModes, InputHeldOpen,
    ::testing::Values(InputHolderCase{"WriteNoSharing", GENERIC_WRITE, 0, false},
                      InputHolderCase{"ReadNoSharing", GENERIC_READ, 0, false},
                      InputHolderCase{"WriteSharingRead", GENERIC_WRITE, FILE_SHARE_READ, true},
                      InputHolderCase{"ReadWriteSharingReadWrite", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, true}),
    [](const ::testing::TestParamInfo<InputHolderCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace qelvo
