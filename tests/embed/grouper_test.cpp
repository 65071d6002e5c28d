/*
 * Checks that grouping records handed over in memory, or a file through a function call, gives the
 * same codes, texts, files and messages as the file reader, the grouping run and the command line
 * give. Records is filled value by value or a whole record at a time, and its CSV text and line
 * numbering are compared with what a file would hold. The helpers feed both sides from the same
 * fixtures: one copies a file into Records, the other groups that file directly, so a difference
 * points at the in-memory path. The remaining tests cover column matching, summaries, failures and
 * a stop between stages.
 */
#include "embed/grouper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "cli/explain_command.h"
#include "cli/group_command.h"
#include "episode_file/episode_reader.h"
#include "run/grouping_run.h"
#include "support/temp_folder.h"

namespace qelvo::embed {
namespace {

namespace fs = std::filesystem;

/// Every episode file of the tests that a run groups (the refused ones have no codes).
std::vector<fs::path> groupableFixtures() {
  std::vector<fs::path> files = {fs::path(QELVO_TESTS_DIR) / "classification/data/all_codes.csv",
                                 fs::path(QELVO_TESTS_DIR) / "app/data/input.csv",
                                 fs::path(QELVO_EXAMPLES_DIR) / "input.csv"};
  for (const auto& entry : fs::directory_iterator(fs::path(QELVO_TESTS_DIR) / "fuzz/corpus")) {
    if (readEpisodeFile(entry.path().string())) files.push_back(entry.path());
  }
  // The directory gives its entries in no fixed order, so they are sorted to make each run go
  // through the fixtures alike. Sorting starts after the first three, which stay in front as
  // listed.
  std::sort(files.begin() + 3, files.end());
  return files;
}

/// The records of an episode file, each field handed over as the text it holds.
Records recordsOf(const std::string& path) {
  const Result<EpisodeFile> file = readEpisodeFile(path);
  EXPECT_TRUE(file) << file.error().message();
  Records records;
  EpisodeTable::Walk walk = file->records.walk();
  std::string scratch;
  for (std::size_t r = 0; r < file->records.size(); ++r) {
    const std::optional<EpisodeRecord> record = walk.next();
    if (!record) {
      // The walk should yield as many records as size() tells. If it ends early, the failure is
      // recorded with ADD_FAILURE, because an ASSERT macro can't be used in a function that
      // returns a value, and the loop ends before the empty record is read.
      ADD_FAILURE() << walk.failure().message();
      break;
    }
    for (const FieldText& field : record->fields(scratch)) {
      if (field) {
        records.text(*field);
      } else {
        records.missing();
      }
    }
    // endRecord throws unless exactly 59 values came before it, so the reader has to give a field
    // for each of them even where a line is shorter, such as the six-value line of the stop test.
    records.endRecord();
  }
  return records;
}

// Groups the file through GroupingRun without touching Records, and turns each code into a string.
// This is the yardstick for classify.
std::vector<std::string> codesOfFile(const std::string& path) {
  RunRequest request;
  request.inputPath = path;
  Result<EpisodeFile> file = readEpisodeFile(path);
  const Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), request);
  std::vector<std::string> codes;
  for (const ClassCode& code : result->qelvov11) codes.emplace_back(code.view());
  return codes;
}

TEST(EmbeddedGrouper, RecordsInMemoryGetTheCodesOfTheirFile) {
  for (const fs::path& fixture : groupableFixtures()) {
    SCOPED_TRACE(fixture.string());
    const std::vector<std::uint8_t> positions = classify(recordsOf(fixture.string()));
    std::vector<std::string> codes;
    // classify answers with positions in the list of class codes, not with the codes themselves.
    // at() throws on a position outside the list, which fails the test instead of reading past the
    // end.
    for (const std::uint8_t p : positions) codes.push_back(classCodes().at(p));
    EXPECT_EQ(codes, codesOfFile(fixture.string()));
  }
}

TEST(EmbeddedGrouper, ValuesAreWrittenAsAFileHoldsThem) {
  struct Case {
    const char* what;
    void (*put)(Records&);
    const char* field;  // the id field of the one record, as the file line holds it
  };
  // The byte-order mark literal is split before the 7 because a hex escape takes in every hex
  // digit that follows it, and \xBF7 would not fit a byte.
  const Case cases[] = {
      {"text", [](Records& r) { r.text("A12"); }, "A12"},
      {"empty text is missing", [](Records& r) { r.text(""); }, ""},
      {"missing", [](Records& r) { r.missing(); }, ""},
      {"integer", [](Records& r) { r.integer(-42); }, "-42"},
      {"whole number", [](Records& r) { r.number(3.0); }, "3"},
      {"negative zero", [](Records& r) { r.number(-0.0); }, "0"},
      {"large whole number", [](Records& r) { r.number(1e20); }, "100000000000000000000"},
      {"fraction", [](Records& r) { r.number(2.5); }, "2.5"},
      {"tenth", [](Records& r) { r.number(0.1); }, "0.1"},
      {"NaN is missing", [](Records& r) { r.number(std::nan("")); }, ""},
      {"infinity", [](Records& r) { r.number(std::numeric_limits<double>::infinity()); }, "inf"},
      {"comma", [](Records& r) { r.text("a,b"); }, "\"a,b\""},
      {"double quote", [](Records& r) { r.text("say \"1\""); }, "\"say \"\"1\"\"\""},
      {"line break", [](Records& r) { r.text("a\nb"); }, "\"a\nb\""},
      {"byte-order mark at the start", [](Records& r) { r.text("\xEF\xBB\xBF" "7"); }, "\"\xEF\xBB\xBF" "7\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records records;
    c.put(records);
    for (int f = 1; f < 59; ++f) records.missing();
    records.endRecord();
    // One id and 58 missing values make 59 fields with 58 separators, so -42 has to give "-42", 58
    // commas and a line feed.
    EXPECT_EQ(records.csv(), c.field + std::string(58, ',') + "\n");
  }
}

TEST(EmbeddedGrouper, ARecordTakesExactly59Values) {
  Records records;
  for (int f = 0; f < 58; ++f) records.missing();
  // A refused call must leave the record as it was: after this throw the 59th value is still
  // accepted, and after the 60th is refused endRecord still closes the record.
  EXPECT_THROW(records.endRecord(), std::logic_error);
  records.missing();
  EXPECT_THROW(records.missing(), std::logic_error);
  records.endRecord();
  EXPECT_EQ(records.size(), 1u);
}

TEST(EmbeddedGrouper, AWholeRecordIsWrittenAsItsValuesOneByOne) {
  // Each case is a run of records; the id and the last field of each vary, the rest are codes.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> records;  // id and last field
  };
  const Case cases[] = {
      {"plain texts", {{"100000", "3"}, {"7", ""}, {"", "12"}}},
      {"a byte-order mark first", {{"\xEF\xBB\xBF" "7", "1"}, {"\xEF\xBB\xBF" "8", "1"}}},
      {"a comma and a double quote", {{"1", "1"}, {"a,b", "say \"1\""}, {"2", "2"}}},
      {"line breaks", {{"1", "1"}, {"a\nb", "c\r\nd"}, {"e\rf", "2"}, {"3", "3"}}},
      {"no plain character", {{"1", "1"}, {",", "\""}, {"\r", "\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records byValue;
    Records whole;
    for (const auto& [id, last] : c.records) {
      std::vector<std::string_view> values(59, "");
      values[0] = id;
      values[1] = "2";
      values[58] = last;
      for (const std::string_view value : values) byValue.text(value);
      byValue.endRecord();
      whole.record(values);
    }
    EXPECT_EQ(whole.csv(), byValue.csv());
    EXPECT_EQ(whole.size(), byValue.size());
    for (std::uint64_t line = 1; line <= 8; ++line) EXPECT_EQ(whole.recordOnLine(line), byValue.recordOnLine(line));
  }
}

TEST(EmbeddedGrouper, AWholeRecordTakes59ValuesAtTheStartOfARecord) {
  const std::vector<std::string_view> short58(58, "1");
  const std::vector<std::string_view> full(59, "1");
  Records records;
  EXPECT_THROW(records.record(short58), std::logic_error);
  records.text("1");
  // A whole record can't be written while another is open. The value already given must survive
  // the refusal, since only 58 more are added before endRecord.
  EXPECT_THROW(records.record(full), std::logic_error);
  for (int f = 1; f < 59; ++f) records.text("1");
  records.endRecord();
  records.record(full);
  EXPECT_EQ(records.size(), 2u);
  // Both records hold 59 times "1", so each is 118 characters long (59 digits, 58 commas, a line
  // feed) and the two halves of the text must match. Anything left behind by a refused call would
  // break this.
  EXPECT_EQ(records.csv().substr(records.csv().size() / 2), records.csv().substr(0, records.csv().size() / 2));
}

TEST(EmbeddedGrouper, QuotedTextsReachTheStagesAsGiven) {
  // A setting of "1" after a comma and a quote in the id: the record is grouped, not split.
  Records records;
  // Written without quoting, this id would shift the later fields at its comma and end the record
  // at its line feed.
  records.text("x,\"y\"\n");
  for (const char* value : {"1", "2", "2", "2", "1"}) records.text(value);
  for (int f = 6; f < 59; ++f) records.text("1");
  records.endRecord();
  records.text("\xEF\xBB\xBF" "id");  // a record that starts with a byte-order mark as its second
  for (int f = 1; f < 59; ++f) records.missing();
  records.endRecord();
  const std::vector<std::uint8_t> codes = classify(records);
  ASSERT_EQ(codes.size(), 2u);
  // The second record has nothing but its id and is expected to get 999Z. A different code for the
  // first shows that its values arrived in their own fields.
  EXPECT_NE(classCodes()[codes[0]], "999Z");
  EXPECT_EQ(classCodes()[codes[1]], "999Z");
}

std::vector<std::string> fieldColumns() { return fieldNames(); }

TEST(EmbeddedGrouper, ColumnsAreFoundByNameMappingOrPosition) {
  std::vector<std::string> shuffled = fieldColumns();
  std::reverse(shuffled.begin(), shuffled.end());
  std::vector<std::size_t> reversed(59);
  // The result holds, for each field in order, the position of its column: with the names
  // reversed, field 0 is in column 58 and field 58 in column 0.
  for (std::size_t f = 0; f < 59; ++f) reversed[f] = 58 - f;
  EXPECT_EQ(findColumns(shuffled), reversed);

  std::vector<std::string> upper = fieldColumns();
  upper[1] = "SETTING";
  upper.push_back("setting");  // an exact name wins over one that differs in case
  EXPECT_EQ(findColumns(upper)[1], 59u);
  upper.pop_back();
  EXPECT_EQ(findColumns(upper)[1], 1u);

  // These headings match no field name, so the 59 columns are taken by position.
  std::vector<std::string> numbered;
  for (int i = 0; i < 59; ++i) numbered.push_back(std::to_string(i));
  std::vector<std::size_t> inOrder(59);
  for (std::size_t f = 0; f < 59; ++f) inOrder[f] = f;
  EXPECT_EQ(findColumns(numbered), inOrder);

  std::vector<std::string> renamed = fieldColumns();
  renamed[1] = "SETTING_CD";
  renamed[0] = "episode";
  // The mapping goes from field name to column name. The renamed columns kept their places, so the
  // positions are unchanged.
  EXPECT_EQ(findColumns(renamed, {{"setting", "SETTING_CD"}, {"id", "episode"}}), inOrder);
}

TEST(EmbeddedGrouper, MissingColumnsAreAllNamed) {
  struct Case {
    std::vector<std::string> columns;
    std::map<std::string, std::string> mapping;
    std::vector<std::string> named;
  };
  std::vector<std::string> withoutTwo = fieldColumns();
  // The later position is erased first; erasing position 1 before it would move phase to position
  // 3.
  withoutTwo.erase(withoutTwo.begin() + 4);  // phase
  withoutTwo.erase(withoutTwo.begin() + 1);  // setting
  std::vector<std::string> sixty(60, "x");
  // Sixty unknown columns are not taken by position as 59 are. A mapping key must be a field name
  // exactly, so "Id" is reported as well as "settings".
  const Case cases[] = {
      {withoutTwo, {}, {"setting, phase"}},
      {fieldColumns(), {{"setting", "SETTING_CD"}}, {"setting (column SETTING_CD)"}},
      {fieldColumns(), {{"settings", "s"}, {"Id", "i"}}, {"Id, settings"}},
      {sixty, {}, {"id", "lsp16Item16"}},
      {{"id", "setting"}, {}, {"ageGroup", "honos65Item12"}},
  };
  for (const Case& c : cases) {
    try {
      findColumns(c.columns, c.mapping);
      ADD_FAILURE() << "no error for " << c.named.front();
    } catch (const ColumnError& error) {
      for (const std::string& name : c.named) EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

TEST(EmbeddedGrouper, ExplainGivesTheTextOfTheCommandLine) {
  const std::string path = QELVO_TESTS_DIR "/classification/data/all_codes.csv";
  const Result<EpisodeFile> file = readEpisodeFile(path);
  std::string scratch;
  EpisodeTable::Walk walk = file->records.walk();
  for (std::size_t r = 0; r < file->records.size(); ++r) {
    const std::optional<EpisodeRecord> record = walk.next();
    // The test comes after next(), so the walk stays in step with r on skipped records. Records 6,
    // 23, 40 and so on are compared.
    if (r % 17 != 5) continue;  // a spread of the file's codes
    Records one;
    for (const FieldText& field : record->fields(scratch)) field ? one.text(*field) : one.missing();
    one.endRecord();
    std::ostringstream out;
    std::ostringstream err;
    // The command counts records from 1 and explain from 0. r is the record's place in the file,
    // although the Records passed along holds that one record alone.
    ASSERT_EQ(runExplainCommand(std::to_string(r + 1), path, out, err), 0) << err.str();
    EXPECT_EQ(explain(one, r), out.str());
  }
}

TEST(EmbeddedGrouper, SummaryIsTheReportOfTheRecords) {
  const Records records = recordsOf(QELVO_EXAMPLES_DIR "/input.csv");
  const std::string json = summarise(records);
  EXPECT_NE(json.find("\"input\": \"\""), std::string::npos) << json.substr(0, 400);
  EXPECT_NE(json.find("\"total\": 1500"), std::string::npos);
}

TEST(EmbeddedGrouper, SummaryLinesAreRecordNumbersWhenValuesHoldLineBreaks) {
  // Records 2 and 4 hold line breaks (LF, CR LF, a lone CR); records 3 and 5 share an id.
  const char* ids[] = {"a", "b\nb\r\nb", "dup", "c\rc", "dup"};
  Records records;
  for (const char* id : ids) {
    records.text(id);
    for (int f = 1; f < 59; ++f) records.missing();
    records.endRecord();
  }
  const std::pair<std::uint64_t, std::uint64_t> lineToRecord[] = {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3},
                                                                  {6, 4}, {7, 4}, {8, 5}};
  for (const auto& [line, record] : lineToRecord) EXPECT_EQ(records.recordOnLine(line), record) << line;
  const std::string json = summarise(records);
  EXPECT_NE(json.find("{\"id\": \"dup\", \"count\": 2, \"lines\": [3, 5]}"), std::string::npos) << json;
}

TEST(EmbeddedGrouper, FileIsGroupedAsTheCommandLineGroupsIt) {
  test::TempFolder folder;
  const std::string input = folder.write("in/ward.csv", "1,1,1,2,2,2\n2,3,1,2,1,1\n");
  fs::create_directory(folder.fsPath("out"));
  const std::string json = groupFile(input, folder.path("out"), true);
  EXPECT_EQ(json, folder.read("out/ward_report.json"));

  EXPECT_EQ(folder.entries("out"), (std::vector<std::string>{"ward_grouped.csv", "ward_report.html", "ward_report.json"}));
  // The command writes to a folder of its own, so its output can't replace the file it is compared
  // with.
  fs::create_directory(folder.fsPath("cli"));
  std::ostringstream out;
  std::ostringstream err2;
  ASSERT_EQ(runGroupCommand({"-o", folder.path("cli"), input}, out, err2, false), 0) << err2.str();
  EXPECT_EQ(folder.read("cli/ward_grouped.csv"), folder.read("out/ward_grouped.csv"));
}

TEST(EmbeddedGrouper, FailuresCarryTheCommandLinesMessage) {
  test::TempFolder folder;
  // The three inputs fail in different ways: no such file, a quote that is never closed, and a
  // line whose 60 commas make 61 fields.
  const std::string cases[] = {folder.path("absent.csv"),
                               folder.write("bad.csv", "1,\"open\n"),
                               folder.write("wide.csv", std::string(60, ',') + "\n")};
  for (const std::string& input : cases) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runGroupCommand({input}, out, err, false), 1);
    try {
      groupFile(input, "", false);
      ADD_FAILURE() << "grouped " << input;
    } catch (const GroupingError& error) {
      // The exception carries the bare message; the command adds the program's name in front and a
      // line feed behind.
      EXPECT_EQ("qelvo-group: " + std::string(error.what()) + "\n", err.str());
    }
  }
  // Neither the command nor the call may leave an output file behind after a failure.
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"bad.csv", "wide.csv"}));
}

TEST(EmbeddedGrouper, AStopBetweenStagesEndsTheCallAndWritesNothing) {
  test::TempFolder folder;
  const std::string input = folder.write("a.csv", "1,1,1,2,2,2\n");
  int asked = 0;
  // True on the third question alone, so the test also needs the run to ask at least three times.
  const StopCheck stopAtThird = [&asked] { return ++asked == 3; };
  EXPECT_THROW(groupFile(input, "", false, stopAtThird), Interrupted);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"a.csv"});
  // The count is past the first two questions by now, and without a reset it would never equal 3
  // again.
  asked = 0;
  EXPECT_THROW(classify(recordsOf(input), stopAtThird), Interrupted);
  EXPECT_EQ(classify(recordsOf(input), [] { return false; }).size(), 1u);
}

}  // namespace
}  // namespace qelvo::embed
