// A whole run over an episode file whose records give every class code, compared byte for
// byte with a grouped file written by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "run/grouping_run.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

TEST(ClassificationEndToEnd, EveryCodeInTheGroupedFile) {
  const fs::path data = QELVO_CLASSIFICATION_DATA_DIR;
  const std::string expected = test::readBytes(data / "all_codes_grouped.csv");

  // The fixture itself: the last field of its lines takes all 92 codes.
  std::set<std::string> codes;
  std::istringstream lines(expected);
  for (std::string line; std::getline(lines, line);) codes.insert(line.substr(line.rfind(',') + 1));
  ASSERT_EQ(codes.size(), 92u);

  RunRequest request;
  request.inputPath = (data / "all_codes.csv").string();
  const test::TempFolder folder;
  request.outputPath = folder.path("all_codes_grouped.csv");
  const Result<GroupingResult> result = GroupingRun::perform(request);
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result->size(), 96u);
  EXPECT_EQ(folder.read("all_codes_grouped.csv"), expected);
}

}  // namespace
}  // namespace qelvo
