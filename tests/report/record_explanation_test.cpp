/*
 * Checks how one record's grouping is explained: the values read, their normalised codes, the
 * weight row joined, the score and the steps that build the code. The fixture class writes and
 * reads a small episode file for each of its tests; explain() finds a record by line and passes it
 * with the file's codes to explainRecord, whose result is inspected directly or through
 * formatExplanation. One-record files reach the wording for unusual input. Two checks tie this to
 * the rest of the program: a full run must give the same codes, and the README's weight table must
 * hold the same numbers.
 */
#include "report/record_explanation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
  // Relies on an instrument's items being consecutive columns: with count 12, the indexes run from
  // first to first + 11.
  for (std::size_t f = first; f < first + count; ++f) fields.emplace_back(f, text);
  return fields;
}

// Starts from a blank record, so a field named in neither list reads as missing. The text has no
// line break at its end; callers add it, which is what keeps the fixture's line numbers right.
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
           // Two instruments are joined into one list because line() takes a single second
           // argument. Sixteen LSP-16 items of 3 give the score 48 that the worked example
           // expects.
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
    path_ = folder_.write("fixture.csv", kFixture);
    Result<EpisodeFile> read = readEpisodeFile(path_);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests may
    // dereference file_ without checking it.
    ASSERT_TRUE(read) << read.error().message();
    file_.emplace(std::move(read.value()));
  }

  // Takes the line a record starts on, not its index. The checks are EXPECT because ASSERT needs a
  // function returning void; a failed one is recorded and the call goes on, so pass a starting
  // line of the fixture: 1, 3, 4, 6, 7, 8 or 9.
  RecordExplanation explain(std::uint64_t lineNumber) {
    const Result<RecordAtLine> at = findRecordAtLine(file_->records, path_, lineNumber);
    EXPECT_TRUE(at) << at.error().message();
    // Two things can be absent: the outer Result fails when the lookup itself fails, while an
    // empty record inside a good Result means that no record was found, with the reason in
    // noRecord.
    EXPECT_TRUE(at->record) << at->noRecord.message();
    return explainRecord(file_->codes, at.value());
  }

  // Declared first and so destroyed last: file_ is gone before the folder that holds its source.
  test::TempFolder folder_;
  std::string path_;
  std::optional<EpisodeFile> file_;
};

// Takes every record of the fixture through both routes to a code, the explanation and a real
// grouping run, so that a rule changed in one of them alone shows up here.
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
  // Fatal, because the loop below indexes the run's codes with c.index.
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
    // A weight row is present exactly when no key is reported as missing.
    EXPECT_EQ(e.weightRow.has_value(), std::string(c.missingKeys).empty());
    EXPECT_EQ(e.missingKeys, c.missingKeys);
    const std::string text = formatExplanation(e);
    // The line break in front makes the code the whole last line, not just the tail of a longer
    // one.
    EXPECT_TRUE(text.ends_with("\n" + std::string(c.code) + "\n")) << text;
  }
}

TEST_F(RecordExplanationTest, TheWorkedExampleStepByStep) {
  const RecordExplanation e = explain(3);
  EXPECT_EQ(e.fields[field::id].asRead, "1001");
  // An empty field is held as no value at all, which the text shows as (missing).
  EXPECT_EQ(e.fields[field::honoscaItem01].asRead, std::nullopt);
  // The file's setting 3 is normalised to 2. That is a valid translation, so becameNine stays
  // false; the flag is for values that are not valid codes.
  EXPECT_EQ(e.fields[field::setting].normalised, '2');
  EXPECT_FALSE(e.fields[field::setting].becameNine);
  // Collected in column order, which is what lets front() and back() name the two ends of the 25.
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
  // Sixteen items of 3.
  EXPECT_EQ(e.lsp16ComplexityScore, 48);
  EXPECT_EQ(e.lsp16ComplexityStatus, 0);

  ASSERT_TRUE(e.weightRow);
  // The row's keys are normalised values: setting 2 here, where the file has 3.
  EXPECT_EQ(e.weightRow->setting, "2");
  EXPECT_EQ(e.weightRow->phase, "2");
  EXPECT_EQ(e.weightRow->ageGroup, "2");
  EXPECT_EQ(e.itemVectorSource, GroupingTable::kHonosVector);
  // Six weights of 0.8, two of 1.2 and four of 1 give 4.8 + 2.4 + 4 = 11.2, and 11.2 * 1.0714 =
  // 11.99968. The sum is compared with a tolerance for binary rounding; the score is already
  // rounded to 5 decimals.
  EXPECT_DOUBLE_EQ(e.weight, 11.2);
  EXPECT_EQ(e.honosComplexityScore, OptionalDouble(11.99968));
  EXPECT_EQ(e.row.honosComplexityThreshold, OptionalDouble(18));
  EXPECT_EQ(e.row.lsp16ComplexityThreshold, OptionalDouble(12));
  // 11.99968 is below the threshold 18, hence B; the LSP-16 score 48 reaches its threshold 12,
  // hence 1. Together they turn 222 into 222B1.
  EXPECT_EQ(e.steps.letter, 'B');
  EXPECT_EQ(e.steps.lsp16Value, '1');

  const std::string text = formatExplanation(e);
  // The pieces are searched for one by one, so their order is not checked. The line break that
  // ends a piece keeps a value such as 12 from matching the start of a longer number. The first
  // piece says record 2 for index 1: the text counts from 1.
  for (const char* expected : {
           "Record 2, starting on line 3\n",
           "  id                        \"1001\"\n",
           "  honoscaItem01             (missing)\n",
           "  setting                   2  from \"3\"\n",
           "  honoscaItem01             9  became 9: (missing) is not a valid code\n",
           "  honosItem01               1\n",
           "  honosComplexityStatus     0 (the age group's instrument has every item valid)\n",
           "4. Weight row: setting 2, phase 2, age group 2\n",
           "  honosWeight01..12         0.8 0.8 0.8 1.2 1.2 0.8 0.8 0.8 1 1 1 1\n",
           "  lsp16ComplexityThreshold  12\n",
           "  HoNOS items               1 1 1 1 1 1 1 1 1 1 1 1 (age group 2's instrument; an invalid item counts "
           "as 9)\n",
           "  weighted sum              11.2 = 1*0.8 + 1*0.8 + 1*0.8 + 1*1.2 + 1*1.2 + 1*0.8 + 1*0.8 + 1*0.8 + 1*1 + "
           "1*1 + "
           "1*1 + 1*1\n",
           "  honosComplexityScore      11.99968 = 11.2 * 1.0714 (to 5 decimals) < threshold 18\n",
           "  lsp16ComplexityScore      48 >= threshold 12\n",
           "  step 1, base code 222B    honosComplexityScore 11.99968 < threshold 18: letter B\n",
           "  step 2, mhls digit        not applied: needs setting 1, phase 1\n",
           "  step 3, LSP-16 digit      applied: 1 behind the letter (lsp16ComplexityScore 48 >= threshold 12)\n",
           "  step 4, grouping status   0 (setting and age group recognised): the code is kept\n222B1\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }
}

TEST_F(RecordExplanationTest, AFieldHeldAcrossLinesStaysOnOneLineOfTheExplanation) {
  const std::string text = formatExplanation(explain(1));
  // The id holds a real line feed, which the text must show as a backslash and an n; written raw,
  // it would break the layout of one field a line.
  EXPECT_NE(text.find("  id                        \"20\\n01\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  step 2, mhls digit        applied: 1 before the letter (mhls 1)\n"), std::string::npos)
      << text;
}

/// The explanation of the one record of a file holding `content`.
std::string explainOnlyRecord(const std::string& content) {
  // The folder lives only for this call; the explanation is returned as a string of its own.
  test::TempFolder folder;
  const std::string path = folder.write("one.csv", content);
  Result<EpisodeFile> read = readEpisodeFile(path);
  EXPECT_TRUE(read) << read.error().message();
  // Returning an empty text avoids reading a failed Result. The EXPECT above has already recorded
  // the failure, and the caller's searches for shown parts then fail too.
  if (!read) return {};
  const Result<RecordAtLine> at = findRecordAtLine(read->records, path, 1);
  EXPECT_TRUE(at && at->record);
  if (!at || !at->record) return {};
  return formatExplanation(explainRecord(read->codes, at.value()));
}

// For a reader who knows the README: sums as its weight table gives them, as many items as
// the instrument has, every status in words, and the real fault of a record that is no
// comma-separated record at all.
TEST(RecordExplanationText, SaysWhatAReaderOfTheReadmeCanCheck) {
  struct Case {
    const char* what;
    std::string content;
    // Each of these must occur somewhere in the text, and none of notShown may.
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
  };
  const Fields honos1 = items(field::honosItem01, 12, "1");
  // Each case sets just the fields that lead to the wording it checks. In the first, eight weights
  // of 0.6, two of 1.2 and two of 1.4 add up to 4.8 + 2.4 + 2.8 = 10, and 10 * 1.2 = 12 stays
  // below 16; the parts not to be shown catch a sum printed with its binary rounding. In the
  // second, thirteen items of 2 give 26, which reaches 17.
  const Case cases[] = {
      {"sum held as 9.999999999999998",
       line({{0, "1"}, {1, "3"}, {2, "2"}, {3, "2"}, {4, "4"}, {5, "1"}}, honos1) + "\n",
       {"  HoNOS items               1 1 1 1 1 1 1 1 1 1 1 1 (age group 2's",
        "  weighted sum              10 = 1*0.6 + 1*1.2 + 1*1.2 + 1*0.6 + 1*0.6 + 1*0.6 + 1*1.4 + 1*1.4 + 1*0.6 + "
        "1*0.6 + 1*0.6 + 1*0.6\n",
        "  honosComplexityScore      12 = 10 * 1.2 (to 5 decimals) < threshold 16\n"},
       {"99999", "00000", "1.0 ", "(absent)"}},
      {"13 items for HoNOSCA",
       line({{0, "1"}, {1, "1"}, {2, "2"}, {3, "1"}, {4, "1"}, {5, "1"}}, items(field::honoscaItem01, 13, "2")) + "\n",
       {"  HoNOSCA items             2 2 2 2 2 2 2 2 2 2 2 2 2 (age group 1's",
        "  honosComplexityScore      26 = 26 * 1 (to 5 decimals) >= threshold 17\n"},
       {}},
      {"age group not recognised",
       line({{0, "1"}, {1, "1"}, {2, "2"}, {3, "7"}, {4, "1"}, {5, "1"}}, honos1) + "\n",
       {"  groupingStatus            2 (setting recognised, age group not recognised)\n",
        "  honosComplexityStatus     none (age group not recognised, so no instrument is its own)\n",
        "  weighted sum              0 (no weight row: every weight counts as 0)\n",
        "  honosComplexityScore      none (no weight row)\n",
        "  step 4, grouping status   2 (age group not recognised: \"7\" is not a code): the code becomes 999Z\n"},
       {"\n  HoNOS 65+ items", "(absent)"}},
      {"statuses of an incomplete rating",
       line({{0, "1"}, {1, "3"}, {2, "2"}, {3, "2"}, {4, "2"}, {5, "1"}}, items(field::honosItem01, 11, "1")) + "\n",
       {"  honosComplexityStatus     2 (HoNOS incomplete: age group 2 needs all 12 items valid)\n",
        "  lsp16ComplexityStatus     1 (at least one LSP-16 item not valid)\n",
        "  step 1, base code 222Z    no complexity comparison, honosComplexityStatus 2 (HoNOS incomplete"},
       {}},
      {"an incomplete LSP-16 rating",
       line({{0, "1"}, {1, "3"}, {2, "2"}, {3, "2"}, {4, "2"}, {5, "1"}}, honos1) + "\n",
       {"  step 3, LSP-16 digit      applied: 2 behind the letter (LSP-16 rating incomplete: lsp16ComplexityStatus 1 "
        "(at least one LSP-16 item not valid))\n"},
       {}},
      {"phase not recognised",
       line({{0, "1"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "6"}, {5, "1"}}, items(field::honos65Item01, 12, "0")) + "\n",
       {"  honosComplexityStatus     9 (phase not recognised: no complexity comparison)\n",
        "  step 1, base code 193Z    phase not recognised (\"6\" is not a code): phase digit 9, letter Z\n"},
       {}},
      {"a record of a semicolon file", "E1;1;2;2;2;1\n",
       {"The record has one field: its fields are not separated by commas (it holds semicolons)",
        "  step 4, grouping status   1 (setting not recognised: the record has one field): the code becomes 999Z\n"},
       {"(9)"}},
      {"a short record", "E1,1,2,2,2,1\n",
       {"The record has 6 fields of 59; the 53 fields it lacks are missing values.\n"}, {"separated"}},
      {"a record that lacks one field", [] {
         const std::string whole = test::sampleRecord("E1");
         // The cut takes the last comma along with the last field, leaving 58 fields. With the
         // comma kept, the record would still have 59, the last one empty.
         return whole.substr(0, whole.rfind(',')) + "\n";
       }(),
       {"The record has 58 fields of 59; the 1 field it lacks is a missing value.\n"}, {"fields it lacks"}},
      // A double quote inside an unquoted field is text, as the reader takes it: it opens
      // nothing, and the commas after it still separate fields.
      {"quotes inside unquoted fields",
       line({{0, "100001"}, {1, "1\"x"}, {2, "0"}, {3, "1"}, {field::honosItem01, "a\"\"b"}}) + "\n",
       {"  setting                   \"1\\\"x\"\n", "  honosItem01               \"a\\\"\\\"b\"\n"}, {"of 59", "lacks"}},
      {"a short record with quotes inside unquoted fields", "E1,1\"x,2,\"2,2\",2\"\n",
       {"The record has 5 fields of 59; the 54 fields it lacks are missing values.\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = explainOnlyRecord(c.content);
    for (const std::string& part : c.shown) EXPECT_NE(text.find(part), std::string::npos) << part << "\nin:\n" << text;
    for (const std::string& part : c.notShown) {
      EXPECT_EQ(text.find(part), std::string::npos) << part << "\nin:\n" << text;
    }
  }
}

// --explain shows the weights, factors and thresholds as the README's table gives them, so
// that a reader can check a sum by hand: the table must be the program's.
TEST(RecordExplanationText, TheReadmesWeightTableIsTheProgramsOwn) {
  // The README is looked for two levels above the test data folder.
  std::ifstream readme(std::filesystem::path(QELVO_TEST_DATA_DIR) / ".." / ".." / "README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  // Nothing resets inTable, so it is the count of 24 that ends the reading and keeps later tables
  // out. It has to follow the number of weight rows, or the size check below fails.
  for (std::string text; std::getline(readme, text) && rows.size() < 24;) {
    if (text.starts_with("| setting | phase | age group | 01 |")) inTable = true;
    // Skips the header, and a separator line too when it has no blank after its first bar.
    if (!inTable || !text.starts_with("| ") || text.starts_with("| setting")) continue;
    std::vector<std::string> cells;
    // Starts behind the opening bar and blank, and steps 3 over each closing blank, bar and blank.
    // For "| 1 | 2 |" the bars are found at 3 and 7, giving the cells 1 and 2. A cell padded with
    // more blanks keeps them and fails the comparison.
    for (std::size_t at = 2; at < text.size();) {
      const std::size_t bar = text.find(" |", at);
      if (bar == std::string::npos) break;
      cells.push_back(text.substr(at, bar - at));
      at = bar + 3;
    }
    rows.push_back(cells);
  }
  const WeightTable& table = WeightTable::instance();
  // Fatal, since the loop below uses one index for both tables.
  ASSERT_EQ(rows.size(), table.rows().size());
  const auto shown = [](OptionalDouble value) {
    if (!value.hasValue()) return std::string("\xE2\x80\x94");  // the dash of an absent value
    // to_string gives six decimals, so 1.0714 comes as 1.071400 and loses its last two zeros. For
    // 18 the stripping stops at the point, which then goes as well; without the point, a value
    // such as 20 would shrink to 2.
    std::string text = std::to_string(value.value());
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
    return text;
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const WeightRow& w = table.rows()[r];
    // Built in the order of the README's columns: three keys, the weights, the factor, then the
    // two thresholds. Whole rows are compared, so an added or moved column fails as well.
    std::vector<std::string> expected = {std::string(w.setting.view()), std::string(w.phase.view()),
                                         std::string(w.ageGroup.view())};
    for (const OptionalDouble weight : w.honosWeight) expected.push_back(shown(weight));
    expected.push_back(shown(w.honosRescalingFactor));
    expected.push_back(shown(w.honosComplexityThreshold));
    expected.push_back(shown(w.lsp16ComplexityThreshold));
    EXPECT_EQ(rows[r], expected) << "row " << r + 1;
  }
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
    // Both lookups must lead to the same record, down to the full text of its explanation.
    EXPECT_EQ(formatExplanation(explainRecord(file_->codes, at.value())), formatExplanation(explain(starts[index])));
  }
  // Index 7 is one past the last record. The lookup itself still succeeds and reports the absence
  // through noRecord, whose message counts from 1 and so says record 8.
  const Result<RecordAtLine> beyond = findRecordAtIndex(file_->records, path_, std::size(starts));
  ASSERT_TRUE(beyond) << beyond.error().message();
  EXPECT_FALSE(beyond->record);
  EXPECT_EQ(beyond->noRecord.message(), path_ + ": the file holds 7 records, no record 8");
}

}  // namespace
}  // namespace qelvo
