// A disk that fills while qelvo-group writes a run's files: the grouped file, the problem
// list and the two reports are one set, so wherever the disk fills, the folder keeps exactly
// what it held before, no temporary file stays, and the message names the file that could
// not be written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "faults/scratch_file_system.h"
#include "support/episode_line.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace qelvo::faults {
namespace {

namespace fs = std::filesystem;

/// The run's files, in the order they are written.
const std::vector<std::string> kRunFiles = {"episodes_grouped.csv", "episodes_problems.csv", "episodes_report.json",
                                            "episodes_report.html"};
constexpr std::uintmax_t kPage = 4096;  // what tmpfs counts a file's bytes in

/// An extract whose problem list spans several blocks of the list's worker: every record
/// has an invalid code, every third is not grouped, every fifth is short.
std::string extractWithProblems(int records) {
  std::string text;
  for (int i = 0; i < records; ++i) {
    test::EpisodeLine line;
    line.id(std::to_string(100000 + i)).setting(i % 3 == 0 ? "7" : "1").ageGroup("2").phase("2").mhls(" 1");
    line.honos("1").lsp16("2");
    std::string bytes = line.text();
    if (i % 5 == 0) bytes.resize(bytes.find(",,"));
    text += bytes + "\n";
  }
  return text;
}

std::uintmax_t pages(std::uintmax_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

std::string commandLine(const std::string& output, const std::string& input) {
  return std::string("'") + QELVO_GROUP_EXE + "' --problems --report -o '" + output + "' '" + input + "'";
}

struct FillPoint {
  const char* name;
  /// The files (of kRunFiles) that fit whole before the disk fills, during the next one.
  std::size_t whole;
  /// The files the message may name: the grouped file and the list are written side by side.
  std::vector<std::string> named;
};

// Test names and failure reports show the case by its name.
void PrintTo(const FillPoint& c, std::ostream* out) { *out << c.name; }

class FileSetFullDisk : public ::testing::TestWithParam<FillPoint> {};

TEST_P(FileSetFullDisk, LeavesTheFolderAsItWas) {
  const FillPoint& point = GetParam();
  test::TempFolder folder;
  const std::string input = folder.write("episodes.csv", extractWithProblems(12000));

  // The sizes of the files of a complete run, on a disk with room.
  const test::ProcessOutput complete = test::runProcess(commandLine(folder.path("roomy"), input), folder);
  ASSERT_EQ(complete.exitStatus, 0) << complete.err;
  std::vector<std::uintmax_t> sizes;
  for (const std::string& name : kRunFiles) sizes.push_back(fs::file_size(folder.fsPath("roomy/" + name)));

  // A disk that holds the earlier run's files (a page each), the whole ones, and half the
  // next one.
  std::uintmax_t room = kRunFiles.size() * kPage;
  for (std::size_t i = 0; i < point.whole; ++i) room += pages(sizes[i]);
  room += sizes[point.whole] / 2 / kPage * kPage;
  std::string why;
  const std::unique_ptr<ScratchFileSystem> scratch = ScratchFileSystem::mount(room, why);
  if (!scratch) GTEST_SKIP() << "no small file system to fill: " << why;
  for (const std::string& name : kRunFiles) test::writeBytes(scratch->folder() / name, "an earlier " + name + "\n");
  const test::FolderSnapshot before = test::snapshot(scratch->folder());

  const test::ProcessOutput failed = test::runProcess(commandLine(scratch->folder().string(), input), folder);
  EXPECT_EQ(failed.exitStatus, 1) << failed.err;
  EXPECT_EQ(test::snapshot(scratch->folder()), before);
  bool named = false;
  for (const std::string& name : point.named) {
    named |= failed.err.find(name) != std::string::npos;
  }
  EXPECT_TRUE(named) << failed.err;
  EXPECT_NE(failed.err.find("could not be written"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("free disk space"), std::string::npos) << failed.err;
  EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1) << "one line: " << failed.err;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileSetFullDisk,
    ::testing::Values(FillPoint{"DuringTheGroupedFile", 0, {kRunFiles[0], kRunFiles[1]}},
                      FillPoint{"DuringTheProblemList", 1, {kRunFiles[0], kRunFiles[1]}},
                      FillPoint{"DuringTheJsonReport", 2, {kRunFiles[2]}},
                      FillPoint{"DuringTheHtmlReport", 3, {kRunFiles[3]}}),
    [](const ::testing::TestParamInfo<FillPoint>& point) { return std::string(point.param.name); });

}  // namespace
}  // namespace qelvo::faults
