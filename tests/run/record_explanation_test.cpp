/*
 * Writes a small extract to a temporary folder, reads it back, and checks how each record's class
 * code is explained. A record is looked up by its line or by its index, turned into a structured
 * explanation, and in most checks formatted as text. The tests share the fixture text and the file
 * that SetUp reads from it, so a change to one fixture line can shift the lines, indexes and codes
 * expected in several tests. One test also groups the same file with a full run, so that
 * explanation and run must agree on the code.
 */
#include "run/record_explanation.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "episode_file/episode_reader.h"
#include "run/grouping_run.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

using Fields = std::vector<std::pair<std::size_t, std::string>>;

/// The fields of an instrument's items, every one set to `text`.
Fields items(std::size_t first, std::size_t count, const std::string& text) {
  Fields fields;
  // Relies on an instrument's items lying side by side in the record. A smaller count leaves the
  // last items blank: 11 from honosItem01 sets all but the twelfth.
  for (std::size_t f = first; f < first + count; ++f) fields.emplace_back(f, text);
  return fields;
}

// `more` is applied after `fields`, so it wins where both set the same field. The result carries
// no line break; the fixture adds one after each record.
std::string line(const Fields& fields, const Fields& more = {}) {
  test::EpisodeLine record = test::EpisodeLine::blank();
  for (const auto& [f, text] : fields) record.set(f, text);
  for (const auto& [f, text] : more) record.set(f, text);
  return record.text();
}

// Lines 1 and 2: one record, its id in quotes across a line break (mhls 1, every HoNOS item 4).
// Line 3: the worked example, record 1001. Line 4: setting 7. Line 5: empty. Line 6:
// assessment only, no phase. Line 7: mhls 2, every HoNOS item 0. Line 8: phase 5. Line 9: the
// twelfth HoNOS item empty.
const std::string kFixture =
    line({{0, "\"20\n01\""}, {1, "1"}, {2, "2"}, {3, "2"}, {4, "1"}, {5, "1"}}, items(field::honosItem01, 12, "4")) +
    "\n" +
    line({{0, "1001"}, {1, "3"}, {2, "2"}, {3, "2"}, {4, "2"}, {5, "1"}},
         [] {
           // `line` takes only two lists and the first holds the key fields, so the items of both
           // instruments are joined into one list here.
           Fields f = items(field::honosItem01, 12, "1");
           const Fields lsp = items(field::lsp16Item01, 16, "3");
           f.insert(f.end(), lsp.begin(), lsp.end());
           return f;
         }()) +
    "\n" + line({{0, "1003"}, {1, "7"}, {2, "2"}, {3, "2"}, {4, "2"}}, items(field::honosItem01, 12, "1")) + "\n\n" +
    line({{0, "1004"}, {1, "1"}, {2, "1"}, {3, "1"}}) + "\n" +
    line({{0, "1005"}, {1, "1"}, {2, "2"}, {3, "2"}, {4, "1"}, {5, "2"}}, items(field::honosItem01, 12, "0")) + "\n" +
    line({{0, "1006"}, {1, "1"}, {2, "2"}, {3, "2"}, {4, "5"}, {5, "1"}}, items(field::honosItem01, 12, "4")) + "\n" +
    line({{0, "1007"}, {1, "3"}, {2, "2"}, {3, "2"}, {4, "3"}},
         items(field::honosItem01, 11, "1")) + "\n";

class RecordExplanationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is kept because the lookups take it and their messages begin with it.
    path_ = folder_.write("fixture.csv", kFixture);
    Result<EpisodeFile> read = readEpisodeFile(path_);
    // A fatal failure here makes GoogleTest skip the test body, so the tests can dereference
    // `file_` without a check.
    ASSERT_TRUE(read) << read.error().message();
    file_.emplace(std::move(read.value()));
  }

  // Expects a line on which a record starts. The checks are EXPECT because ASSERT macros need a
  // function that returns void.
  RecordExplanation explain(std::uint64_t lineNumber) {
    const Result<RecordAtLine> at = findRecordAtLine(file_->records, path_, lineNumber);
    EXPECT_TRUE(at) << at.error().message();
    EXPECT_TRUE(at->record) << at->noRecord.message();
    return explainRecord(file_->codes, at.value());
  }

  // Members are destroyed in reverse order, so the folder outlives the file read from it.
  test::TempFolder folder_;
  std::string path_;
  std::optional<EpisodeFile> file_;
};

TEST_F(RecordExplanationTest, EachRecordTakesTheStepsOfItsCase) {
  struct Case {
    std::uint64_t line;
    std::size_t index;
    const char* code;
    BaseCodeCase baseCase;
    bool mhlsDigit;
    bool lsp16Digit;
    bool invalid;
    const char* missingKeys;  // "" when a weight row is joined
  };
  // The codes start with setting, phase and age group. Setting 7 becomes 9, finds no weight row
  // and ends as 999Z, while phase 5 also becomes 9 but keeps its place in 192Z. The last case does
  // join a weight row and gets its Z from the incomplete rating alone.
  const Case cases[] = {
      {1, 0, "1121A", BaseCodeCase::kComplex, true, false, false, ""},
      {3, 1, "222B1", BaseCodeCase::kNotComplex, false, true, false, ""},
      {4, 2, "999Z", BaseCodeCase::kNotComplex, false, false, true, "setting \"9\""},
      {6, 3, "101Z", BaseCodeCase::kAssessmentOnly, false, false, false, "phase \"9\""},
      {7, 4, "1122B", BaseCodeCase::kNotComplex, true, false, false, ""},
      {8, 5, "192Z", BaseCodeCase::kPhaseNotRecognised, false, false, false, "phase \"9\""},
      {9, 6, "232Z", BaseCodeCase::kRatingIncomplete, false, false, false, ""},
  };
  RunRequest request;
  request.inputPath = path_;
  request.outputPath = folder_.path("fixture_grouped.csv");
  const Result<GroupingResult> run = GroupingRun::perform(request);
  ASSERT_TRUE(run) << run.error().message();
  // Must be fatal: the loop below indexes the run's codes by record.
  ASSERT_EQ(run->size(), std::size(cases));

  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    const RecordExplanation e = explain(c.line);
    EXPECT_EQ(e.index, c.index);
    EXPECT_EQ(e.code.view(), c.code);
    EXPECT_EQ(e.code.view(), run->qelvov11[c.index].view());
    EXPECT_EQ(baseCodeCase(e.steps), c.baseCase);
    EXPECT_EQ(e.steps.mhlsDigit, c.mhlsDigit);
    EXPECT_EQ(e.steps.lsp16Digit, c.lsp16Digit);
    EXPECT_EQ(e.steps.invalid, c.invalid);
    EXPECT_EQ(e.weightRow.has_value(), std::string(c.missingKeys).empty());
    EXPECT_EQ(e.missingKeys, c.missingKeys);
    const std::string text = formatExplanation(e);
    // The leading line break makes sure the code stands alone on the last line, not as the tail of
    // a longer text.
    EXPECT_TRUE(text.ends_with("\n" + std::string(c.code) + "\n")) << text;
  }
}

TEST_F(RecordExplanationTest, TheWorkedExampleStepByStep) {
  const RecordExplanation e = explain(3);
  EXPECT_EQ(e.fields[field::id].asRead, "1001");
  EXPECT_EQ(e.fields[field::honoscaItem01].asRead, std::nullopt);
  // Setting 3 is a valid code that is mapped to 2, which is not the same as an invalid one
  // becoming 9.
  EXPECT_EQ(e.fields[field::setting].normalised, '2');
  EXPECT_FALSE(e.fields[field::setting].becameNine);
  std::vector<std::string_view> becameNine;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (e.fields[f].becameNine) becameNine.push_back(colnames[f]);
  }
  EXPECT_EQ(becameNine.size(), 25u);  // the 13 HoNOSCA and 12 HoNOS 65+ items, all empty
  EXPECT_EQ(becameNine.front(), "honoscaItem01");
  EXPECT_EQ(becameNine.back(), "honos65Item12");

  EXPECT_EQ(e.groupingStatus, 0);
  EXPECT_EQ(e.honoscaCount, 0);
  EXPECT_EQ(e.honosCount, 12);
  EXPECT_EQ(e.honos65Count, 0);
  EXPECT_TRUE(e.honosComplexityStatus == 0);
  // Sixteen items rated 3 give 16 x 3 = 48.
  EXPECT_EQ(e.lsp16ComplexityScore, 48);
  EXPECT_EQ(e.lsp16ComplexityStatus, 0);

  ASSERT_TRUE(e.weightRow);
  EXPECT_EQ(e.weightRow->setting, "2");
  EXPECT_EQ(e.weightRow->phase, "2");
  EXPECT_EQ(e.weightRow->ageGroup, "2");
  EXPECT_EQ(e.itemVectorSource, GroupingTable::kHonosVector);
  // Every HoNOS item is 1, so the weight is the plain sum of the twelve item weights. Times 1.0714
  // it gives 11.99968, below 18, hence letter B; the LSP-16 score of 48 reaches its threshold of
  // 12, hence the digit 1.
  EXPECT_DOUBLE_EQ(e.weight, 11.2);
  EXPECT_EQ(e.honosComplexityScore, OptionalDouble(11.99968));
  EXPECT_EQ(e.row.honosComplexityThreshold, OptionalDouble(18));
  EXPECT_EQ(e.row.lsp16ComplexityThreshold, OptionalDouble(12));
  EXPECT_EQ(e.steps.letter, 'B');
  EXPECT_EQ(e.steps.lsp16Value, '1');

  const std::string text = formatExplanation(e);
  // Each piece is searched for on its own, so their order is not checked. The line breaks and
  // padding are part of the match, and a field such as setting shows both its new value and the
  // text it came from.
  for (const char* expected : {
           "Record 2, starting on line 3\n",
           "  id                        \"1001\"\n",
           "  honoscaItem01             (missing)\n",
           "  setting                   2  from \"3\"\n",
           "  honoscaItem01             9  became 9: (missing) is not a valid code\n",
           "  honosItem01               1\n",
           "  honosComplexityStatus     0\n",
           "4. Weight row: setting 2, phase 2, age group 2\n",
           "  lsp16ComplexityThreshold  12.0\n",
           "  weight                    11.2 (the sum of each item times its weight)\n",
           "  honosComplexityScore      11.99968 (weight times 1.0714, to 5 decimals) < threshold 18.0\n",
           "  lsp16ComplexityScore      48 >= threshold 12.0\n",
           "  step 1, base code 222B    honosComplexityScore 11.99968 < threshold 18.0: letter B\n",
           "  step 2, mhls digit        not applied: needs setting 1, phase 1\n",
           "  step 3, LSP-16 digit      applied: 1 behind the letter (lsp16ComplexityScore 48 >= threshold 12.0)\n",
           "  step 4, grouping status   0: the code is kept\n222B1\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }
}

TEST_F(RecordExplanationTest, AFieldHeldAcrossLinesStaysOnOneLineOfTheExplanation) {
  const std::string text = formatExplanation(explain(1));
  // The break inside the id must appear as a backslash and an n, or it would split the line in
  // two.
  EXPECT_NE(text.find("  id                        \"20\\n01\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  step 2, mhls digit        applied: 1 before the letter (mhls 1)\n"), std::string::npos)
      << text;
}

// The window finds a record by its place in the file: the line it gives must be the line the
// record starts on, with a record across two lines and an empty line before later ones.
TEST_F(RecordExplanationTest, ARecordFoundByItsIndexIsTheOneStartingOnItsLine) {
  const std::uint64_t starts[] = {1, 3, 4, 6, 7, 8, 9};
  for (std::size_t index = 0; index < std::size(starts); ++index) {
    SCOPED_TRACE(index);
    const Result<RecordAtLine> at = findRecordAtIndex(file_->records, path_, index);
    ASSERT_TRUE(at) << at.error().message();
    ASSERT_TRUE(at->record) << at->noRecord.message();
    EXPECT_EQ(at->line, starts[index]);
    EXPECT_EQ(at->index, index);
    // Comparing the whole text shows that both lookups lead to the same record, number and line.
    EXPECT_EQ(formatExplanation(explainRecord(file_->codes, at.value())), formatExplanation(explain(starts[index])));
  }
  // Index 7 is the first past the end. That is no error: the result is valid but holds no record,
  // and its message counts from 1, hence "no record 8".
  const Result<RecordAtLine> beyond = findRecordAtIndex(file_->records, path_, std::size(starts));
  ASSERT_TRUE(beyond) << beyond.error().message();
  EXPECT_FALSE(beyond->record);
  EXPECT_EQ(beyond->noRecord.message(), path_ + ": the file holds 7 records, no record 8");
}

}  // namespace
}  // namespace qelvo
