// Faults of the place the grouped file goes to: the run fails at its last stage with a
// message naming the grouped file, and leaves no grouped file, no temporary file and any
// earlier grouped file exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "faults/run_checks.h"
#include "faults/scratch_file_system.h"
#include "run/grouping_run.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo::faults {
namespace {

namespace fs = std::filesystem;
using test::FolderSnapshot;
using test::TempFolder;

const std::string kOldGroupedFile = "an earlier grouped file,999Z\n";

/// Where a fault test writes: the output path, the folder whose content must not change,
/// and whatever keeps that place alive.
struct OutputPlace {
  fs::path output;
  fs::path watched;
  std::unique_ptr<ScratchFileSystem> scratch;
  /// Set when this machine cannot stage the fault.
  std::optional<std::string> skip;
};

struct OutputFault {
  const char* name;
  OutputPlace (*prepare)(const TempFolder& folder);
  std::vector<std::string> fragments;
};

// Test names and failure reports show the case by its name.
void PrintTo(const OutputFault& c, std::ostream* out) { *out << c.name; }

OutputPlace readOnlyFolder(const TempFolder& folder) {
  OutputPlace place;
  std::string why;
  place.scratch = ScratchFileSystem::mount(1 << 20, why);
  if (place.scratch) {
    place.watched = place.scratch->folder();
    test::writeBytes(place.watched / "episodes_grouped.csv", kOldGroupedFile);
    if (!place.scratch->makeReadOnly(why)) place.skip = why;
  } else if (::geteuid() != 0) {
    // Without root, permission bits are enough.
    place.watched = folder.fsPath("read-only");
    fs::create_directory(place.watched);
    test::writeBytes(place.watched / "episodes_grouped.csv", kOldGroupedFile);
    fs::permissions(place.watched, fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    place.skip = "root ignores permission bits and " + why;
  }
  place.output = place.watched / "episodes_grouped.csv";
  return place;
}

OutputPlace fullDisk(const TempFolder&) {
  OutputPlace place;
  std::string why;
  place.scratch = ScratchFileSystem::mount(256 << 10, why);
  if (!place.scratch) {
    place.skip = "no small file system to fill: " + why;
    return place;
  }
  place.watched = place.scratch->folder();
  place.output = place.watched / "episodes_grouped.csv";
  test::writeBytes(place.output, kOldGroupedFile);
  return place;
}

class OutputFaultTest : public ::testing::TestWithParam<OutputFault> {};

TEST_P(OutputFaultTest, FailsAtWritingAndLeavesNothingBehind) {
  const OutputFault& fault = GetParam();
  TempFolder folder;
  OutputPlace place = fault.prepare(folder);
  if (place.skip) GTEST_SKIP() << *place.skip;

  // About 560 KB of grouped lines: twice what the full disk holds.
  std::string content;
  for (int i = 0; i < 6000; ++i) content += test::sampleRecord(std::to_string(i)) + "\n";
  TempFolder inputFolder;
  const fs::path input = inputFolder.write("episodes.csv", content);
  const FolderSnapshot before = test::snapshot(place.watched);

  RecordingSink sink;
  RunRequest request;
  request.inputPath = input.string();
  request.outputPath = place.output.string();
  request.sink = &sink;
  const Result<GroupingResult> result = GroupingRun::perform(request);

  ASSERT_FALSE(result.ok());
  expectRefusal(result.error(), place.output.string(), 0, fault.fragments);
  EXPECT_EQ(sink.reports, kReportsWhenWritingFails);
  EXPECT_EQ(test::snapshot(place.watched), before);
  EXPECT_EQ(test::readBytes(input), content);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OutputFaultTest,
    ::testing::Values(
        OutputFault{"OutputFolderMissing",
                    [](const TempFolder& f) {
                      return OutputPlace{f.fsPath("no-such-folder") / "episodes_grouped.csv", f.fsPath(), nullptr, {}};
                    },
                    {"the output folder does not exist", "choose an existing folder"}},
        OutputFault{"OutputFolderIsAFile",
                    [](const TempFolder& f) {
                      const fs::path file = f.write("not-a-folder", "some text\n");
                      return OutputPlace{file / "episodes_grouped.csv", f.fsPath(), nullptr, {}};
                    },
                    {"is a file, not a folder", "choose an existing folder"}},
        OutputFault{"GroupedFileNameTakenByAFolder",
                    [](const TempFolder& f) {
                      fs::create_directory(f.fsPath("episodes_grouped.csv"));
                      f.write("episodes_grouped.csv/kept.txt", "kept\n");
                      return OutputPlace{f.fsPath("episodes_grouped.csv"), f.fsPath("episodes_grouped.csv"), nullptr, {}};
                    },
                    {"a folder has the grouped file's name", "rename or move that folder"}},
        OutputFault{"OutputFolderNotWritable", readOnlyFolder,
                    {"cannot be created in its folder", "choose a folder you may write to"}},
        OutputFault{"DiskFullWhileWriting", fullDisk,
                    {"could not be written", "no space left on device", "free disk space"}}),
    [](const ::testing::TestParamInfo<OutputFault>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qelvo::faults
