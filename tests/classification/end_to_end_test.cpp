// A whole run over an episode file whose records give every class code, compared byte for
// byte with a grouped file written by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "run/grouping_run.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ClassificationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) /
              ("qelvo-classification-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(ClassificationEndToEnd, EveryCodeInTheGroupedFile) {
  const fs::path data = QELVO_CLASSIFICATION_DATA_DIR;
  const std::string expected = readBytes(data / "all_codes_grouped.csv");

  // The fixture itself: the last field of its lines takes all 92 codes.
  std::set<std::string> codes;
  std::istringstream lines(expected);
  for (std::string line; std::getline(lines, line);) codes.insert(line.substr(line.rfind(',') + 1));
  ASSERT_EQ(codes.size(), 92u);

  RunRequest request;
  request.inputPath = (data / "all_codes.csv").string();
  request.outputPath = (folder_ / "all_codes_grouped.csv").string();
  const Result<GroupingResult> result = GroupingRun::perform(request);
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result->size(), 96u);
  EXPECT_EQ(readBytes(request.outputPath), expected);
}

}  // namespace
}  // namespace qelvo
