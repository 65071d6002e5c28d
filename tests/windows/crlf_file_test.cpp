// Files written on Windows end their lines with CR LF. The grouped file must keep the
// input's line breaks byte for byte: no CR added to LF files, none doubled in CR LF files.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run/grouping_run.h"
#include "support/episode_line.h"
#include "support/grouped_file.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

struct LineBreakCase {
  const char* name;
  std::string input;
  std::vector<std::string> records;  // as the grouped file writes them
  std::string lineBreak;             // that the grouped file ends every line with
  std::string byteOrderMark;
};

void PrintTo(const LineBreakCase& c, std::ostream* os) { *os << c.name; }

class CrlfFile : public ::testing::TestWithParam<LineBreakCase> {};

TEST_P(CrlfFile, GroupedFileKeepsTheLineBreaksExactly) {
  const LineBreakCase& c = GetParam();
  test::TempFolder folder("crlf");
  folder.write("episodes.csv", c.input);
  RunRequest request;
  request.inputPath = folder.path("episodes.csv");
  request.outputPath = folder.path("episodes_grouped.csv");

  const Result<GroupingResult> result = GroupingRun::perform(request);

  ASSERT_TRUE(result.ok()) << result.error().message();
  ASSERT_EQ(result->size(), c.records.size());
  EXPECT_EQ(folder.read("episodes_grouped.csv"), c.byteOrderMark + test::groupedText(c.records, result.value(), c.lineBreak));
}

const std::string kFirst = test::sampleRecord("1");
const std::string kSecond = test::sampleRecord("2");
const std::string kQuotedBreak = test::sampleRecord("\"a\r\nb\"");

INSTANTIATE_TEST_SUITE_P(
    LineBreaks, CrlfFile,
    ::testing::Values(LineBreakCase{"Crlf", kFirst + "\r\n" + kSecond + "\r\n", {kFirst, kSecond}, "\r\n", ""},
                      LineBreakCase{"CrlfWithoutFinalBreak", kFirst + "\r\n" + kSecond, {kFirst, kSecond}, "\r\n", ""},
                      LineBreakCase{"CrlfWithBlankLines", kFirst + "\r\n\r\n" + kSecond + "\r\n\r\n", {kFirst, kSecond},
                                    "\r\n", ""},
                      LineBreakCase{"CrlfInsideAQuotedField", kQuotedBreak + "\r\n" + kSecond + "\r\n",
                                    {kQuotedBreak, kSecond}, "\r\n", ""},
                      LineBreakCase{"CrlfWithByteOrderMark", "\xEF\xBB\xBF" + kFirst + "\r\n", {kFirst}, "\r\n",
                                    "\xEF\xBB\xBF"},
                      LineBreakCase{"Lf", kFirst + "\n" + kSecond + "\n", {kFirst, kSecond}, "\n", ""},
                      LineBreakCase{"LfInsideAQuotedFieldOfACrlfFile", test::sampleRecord("\"a\nb\"") + "\r\n",
                                    {test::sampleRecord("\"a\nb\"")}, "\r\n", ""}),
    [](const ::testing::TestParamInfo<LineBreakCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace qelvo
