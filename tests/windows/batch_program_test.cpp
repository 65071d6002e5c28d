// The batch program itself, as built for Windows with the project's PathFolder (by default
// C:\QELVO): it groups PathFolder\input.csv into PathFolder\input_grouped.csv. Runs only in
// the cross build, where C: is the test's own wine prefix, never a user's drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "platform/platform.h"
#include "run/build_settings.h"
#include "support/episode_line.h"
#include "support/grouped_file.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

class BatchProgram : public ::testing::Test {
 protected:
  BatchProgram() {
    fs::create_directories(folder);
    fs::remove(folder / "input.csv");
    fs::remove(folder / "input_grouped.csv");
  }
  ~BatchProgram() override {
    std::error_code ec;
    fs::remove(folder / "input.csv", ec);
    fs::remove(folder / "input_grouped.csv", ec);
  }

  const fs::path folder = platform::pathFromUtf8(PathFolder);
};

TEST_F(BatchProgram, GroupsInputCsvInPathFolder) {
  {
    std::ofstream input(folder / "input.csv", std::ios::binary);
    input << test::sampleRecord("1") << "\r\n";
  }

  const test::ChildResult child = test::runProgram(QELVO_BATCH_EXE, {});

  ASSERT_EQ(child.exitCode, 0u) << child.output;
  EXPECT_EQ(child.output, "");  // RUN_DEBUG is off
  std::ifstream grouped(folder / "input_grouped.csv", std::ios::binary);
  ASSERT_TRUE(grouped) << "no input_grouped.csv in " << PathFolder;
  EXPECT_EQ(test::withoutClassCodes(std::string(std::istreambuf_iterator<char>(grouped), {})),
            test::sampleRecord("1") + ",\r\n");
}

TEST_F(BatchProgram, MissingInputNamesTheBackslashPath) {
  const test::ChildResult child = test::runProgram(QELVO_BATCH_EXE, {});

  EXPECT_EQ(child.exitCode, 1u);
  const std::string inputPath = std::string(PathFolder) + "\\input.csv";
  EXPECT_EQ(child.output.rfind(inputPath + ": the file does not exist", 0), 0u) << child.output;
  EXPECT_FALSE(fs::exists(folder / "input_grouped.csv"));
}

}  // namespace
}  // namespace qelvo
