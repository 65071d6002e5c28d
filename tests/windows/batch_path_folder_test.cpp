// The batch front end as built with a PathFolder that holds blanks and non-ASCII letters
// (and, on Windows, a drive letter and backslashes) and an INPUT_FILE_argv of its own: this
// executable is built with its own build_settings.h, made in tests/windows/CMakeLists.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/batch_front_end.h"
#include "platform/platform.h"
#include "run/build_settings.h"
#include "support/episode_line.h"
#include "support/grouped_file.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

// The expected paths are spelt out, not built by the code under test.
#ifdef _WIN32
const std::string kInputPath = std::string(PathFolder) + "\\" + "\xC3\xA9pisodes.csv";
const fs::path kGroupedFile = fs::path(platform::pathFromUtf8(PathFolder)) / L"\u00E9pisodes_grouped.csv";
#else
const std::string kInputPath = std::string(PathFolder) + "/" + "\xC3\xA9pisodes.csv";
const fs::path kGroupedFile = fs::path(PathFolder) / "\xC3\xA9pisodes_grouped.csv";
#endif

class BatchPathFolder : public ::testing::Test {
 protected:
  BatchPathFolder() {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~BatchPathFolder() override { fs::remove_all(folder); }

  const fs::path folder = platform::pathFromUtf8(PathFolder);
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(BatchPathFolder, GroupsTheInputFileIntoTheSameFolder) {
  ASSERT_STREQ(INPUT_FILE_argv, "\xC3\xA9pisodes.csv");
  const std::string lines = test::sampleRecord("1") + "\r\n" + test::sampleRecord("2") + "\r\n";
  {
    std::ofstream input(platform::pathFromUtf8(kInputPath), std::ios::binary);
    input << lines;
  }

  ASSERT_EQ(runBatch({PathFolder, INPUT_FILE_argv, RUN_DEBUG, 0.0}, out, err), 0) << err.str();

  std::ifstream grouped(kGroupedFile, std::ios::binary);
  ASSERT_TRUE(grouped) << "no grouped file at " << platform::utf8FromPath(kGroupedFile);
  EXPECT_EQ(test::withoutClassCodes(std::string(std::istreambuf_iterator<char>(grouped), {})),
            test::sampleRecord("1") + ",\r\n" + test::sampleRecord("2") + ",\r\n");
  EXPECT_EQ(out.str(), "");  // RUN_DEBUG is false in this build
  EXPECT_EQ(err.str(), "");
}

TEST_F(BatchPathFolder, MissingInputIsReportedWithTheFullPath) {
  EXPECT_EQ(runBatch({PathFolder, INPUT_FILE_argv, RUN_DEBUG, 0.0}, out, err), 1);

  EXPECT_EQ(err.str().rfind(kInputPath + ": the file does not exist", 0), 0u) << err.str();
  EXPECT_FALSE(fs::exists(kGroupedFile));
}

}  // namespace
}  // namespace qelvo
