/*
 * Pins how the names of a run's output files are derived from the input path: the folder and the
 * last extension go, and a suffix for the kind of file is added. The grouped and report names are
 * checked against literals, the problem list mostly against the grouped name.
 */
#include "episode_file/grouped_file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace qelvo {
namespace {

TEST(GroupedFileName, StemPlusSuffix) {
  // The folder ends at the last slash, backslash or drive colon, whatever the platform. A dot that
  // is the first or last character of the name starts no extension, so ".csv" and "x." stay whole.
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

// A report shares the grouped file's stem, so the three files of a run sort together.
TEST(ReportFileName, SameStemAsTheGroupedFile) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"input.csv", "html", "input_report.html"},
      {"input.csv", "json", "input_report.json"},
      {"a.b.csv", "json", "a.b_report.json"},
      {"C:\\Data\\Ward 3\\extract.CSV", "html", "extract_report.html"},
      {"D:two.csv", "json", "two_report.json"},
      {"folder\\.hidden", "html", ".hidden_report.html"},
      {"x.", "html", "x._report.html"},
  };
  for (const auto& [input, extension, expected] : cases) EXPECT_EQ(reportFileName(input, extension), expected) << input;
}

// The problem list too: its name differs from the grouped file's only in its suffix.
TEST(ProblemListFileName, SameStemAsTheGroupedFile) {
  for (const char* input : {"input.csv", "a.b.csv", "data", ".csv", "C:\\Data\\Ward 3\\extract.CSV", "D:two.csv",
                            "x_grouped.csv"}) {
    std::string expected = groupedFileName(input);
    // Swaps the last 11 characters and keeps the underscore: "input_grouped.csv" is cut to
    // "input_" and becomes "input_problems.csv".
    expected.replace(expected.size() - std::string_view("grouped.csv").size(), std::string::npos, "problems.csv");
    EXPECT_EQ(problemListFileName(input), expected) << input;
  }
  // One literal name, since the loop above would also pass if both functions got the stem wrong in
  // the same way.
  EXPECT_EQ(problemListFileName("C:\\Data\\extract.CSV"), "extract_problems.csv");
}

}  // namespace
}  // namespace qelvo
