/*
 * Runs the batch front end on real folders and checks its exit status, its two output streams and
 * the files it leaves. Three tests call runBatch in-process with string streams in place of the
 * console; the last starts the built program. The expected grouped file is compared byte for byte,
 * so a change in line endings or column order fails too.
 */
#include "app/batch_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "episode_file/grouped_file_name.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

const std::string kFixture = std::string(QELVO_TEST_DATA_DIR) + "/data/input.csv";
const std::string kExpected = std::string(QELVO_TEST_DATA_DIR) + "/data/input_grouped.csv";

TEST(BatchFrontEnd, GroupsInputFileOfTheFolderIntoTheSameFolderSilently) {
  test::TempFolder folder;
  folder.write("input.csv", test::readBytes(kFixture));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runBatch({folder.path(), "input.csv", false, 0.0}, out, err), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(folder.read("input_grouped.csv"), test::readBytes(kExpected));
}

TEST(BatchFrontEnd, DebugPrintsTheTwoCompletionLines) {
  test::TempFolder folder;
  // Three lines count as three records even though none is a valid episode. The second dot in the
  // name shows that only the last extension is split off: episodes.v2.csv becomes
  // episodes.v2_grouped.csv.
  folder.write("episodes.v2.csv", "a\nb\nc\n");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runBatch({folder.path(), "episodes.v2.csv", true, 0.0}, out, err), 0);
  // Seconds count from the given start time (here the epoch), so they are large.
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("our grouper has finished running\n"
                                                     "Grouping 3 recordsin [0-9]+\\.[0-9]+  sec\n")))
      << out.str();
  EXPECT_TRUE(std::filesystem::exists(folder.path("episodes.v2_grouped.csv")));
}

TEST(BatchFrontEnd, FailurePrintsOneMessageAndNoDebugLines) {
  test::TempFolder folder;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runBatch({folder.path(), "input.csv", true, 0.0}, out, err), 1);
  EXPECT_EQ(out.str(), "");
  const std::string message = err.str();
  EXPECT_NE(message.find(folder.path() + pathSeparator() + "input.csv: the file does not exist"), std::string::npos)
      << message;
  // Debug is on here, yet stdout stays empty and stderr holds a single line break, so the message
  // is exactly one line.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
  EXPECT_TRUE(folder.entries().empty());
}

TEST(BatchProgram, GroupsTheFixtureEndToEnd) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the batch program is run through CreateProcessW by tests/windows";
#endif
  const std::string folder = QELVO_BATCH_FIXTURE_FOLDER;
  // The folder is fixed when the tests are built, so an earlier run's input_grouped.csv may still
  // be there. Without this removal the comparison below could pass on that old file.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kFixture, folder + "/input.csv");
  test::TempFolder scratch;
  const test::ProcessOutput run = test::runProcess("\"" QELVO_BATCH_FIXTURE_EXE "\"", scratch);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(test::readBytes(folder + "/input_grouped.csv"), test::readBytes(kExpected));
}

}  // namespace
}  // namespace qelvo
