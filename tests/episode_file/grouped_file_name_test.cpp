#include "episode_file/grouped_file_name.h"

#include <gtest/gtest.h>

namespace qelvo {
namespace {

TEST(GroupedFileName, StemPlusSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"input.csv", "input_grouped.csv"},
      {"a.b.csv", "a.b_grouped.csv"},
      {"data", "data_grouped.csv"},
      {".csv", ".csv_grouped.csv"},
      {"x.", "x._grouped.csv"},
      {"x_grouped.csv", "x_grouped_grouped.csv"},
      {"/home/me/in.csv", "in_grouped.csv"},
      {"C:\\Data\\Ward 3\\extract.CSV", "extract_grouped.csv"},
      {"C:\\Data/mixed\\last/one.csv", "one_grouped.csv"},
      {"D:two.csv", "two_grouped.csv"},
      {"dir.v2/plain", "plain_grouped.csv"},
      {"folder\\.hidden", ".hidden_grouped.csv"},
      {"", "_grouped.csv"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(groupedFileName(input), expected) << input;
}

}  // namespace
}  // namespace qelvo
