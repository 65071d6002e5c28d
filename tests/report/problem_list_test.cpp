#include "report/problem_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "episode_file/episode_reader.h"
#include "report/id_repeats.h"
#include "report/problem_workbook.h"
#include "support/episode_line.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

using test::EpisodeLine;
using test::sampleRecord;

constexpr std::string_view kStart = "\xEF\xBB\xBFline,record,id,field,value,problem,detail\r\n";

/// The run of the episode file `content`, written to `name` in `folder`; with `marks`, the
/// run keeps its records' marks.
GroupingResult groupContent(const test::TempFolder& folder, const std::string& name, const std::string& content,
                            bool marks = false) {
  Result<EpisodeFile> read = readEpisodeFile(folder.write(name, content));
  EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message());
  RunRequest request;
  request.keepRecordMarks = marks;
  Result<GroupingResult> run = GroupingRun::group(std::move(read.value()), request);
  EXPECT_TRUE(run.ok());
  EXPECT_EQ(run->marks.has_value(), marks);
  return std::move(run.value());
}

/// The ways a list is made, which must all give the same bytes: after a run that kept no
/// marks (every record looked at again), after one that did (only the marked records), and
/// while the run writes its grouped file.
enum class Way { kWithoutMarks, kWithMarks, kWhileWriting };
struct NamedWay {
  Way way;
  const char* name;
};
constexpr NamedWay kWays[] = {
    {Way::kWithoutMarks, "without marks"}, {Way::kWithMarks, "with marks"}, {Way::kWhileWriting, "while writing"}};

/// The problem list of `content`, made `way`, as the file holds it.
std::string problemListOf(const std::string& content, Way way = Way::kWithMarks) {
  test::TempFolder folder;
  const std::string path = folder.path("in_problems.csv");
  Result<platform::FileFacts> written = RunError{path, 0, "not made"};
  if (way == Way::kWhileWriting) {
    RunRequest request;
    request.inputPath = folder.write("in.csv", content);
    request.outputPath = folder.path("in_grouped.csv");
    request.keepRecordMarks = true;
    std::optional<ProblemList> list;
    request.visitWhileWriting = [&](const GroupingResult& grouped) -> RecordVisitor* {
      list.emplace(grouped, path);
      return &*list;
    };
    const Result<GroupingResult> run = GroupingRun::perform(request);
    EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error().message());
    if (list) written = list->finish();
  } else {
    const GroupingResult run = groupContent(folder, "in.csv", content, way == Way::kWithMarks);
    written = writeProblemList(run, path);
  }
  EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().message());
  const std::string list = folder.read("in_problems.csv");
  if (written.ok()) {
    EXPECT_EQ(written->path, path);
    EXPECT_EQ(written->bytes, list.size());
  }
  return list;
}

/// A record like sampleRecord (222B1, nothing to mend) with the given id.
EpisodeLine goodRecord(std::string_view id) {
  EpisodeLine line;
  line.id(id).setting("3").ageGroup("2").phase("2").mhls("1").honos("1").lsp16("3");
  return line;
}

// Each kind of problem once or more, among records that have none: exactly these rows, in
// file order, with the record's own line (an empty line and a quoted line break count).
TEST(ProblemList, OneRowPerProblemInFileOrder) {
  const std::string file =
      sampleRecord("A1") + "\n" +                                                             // line 1, record 1
      goodRecord("B2").setting("5").text() + "\n" +                                           // 2, 2
      goodRecord("C3").setting("1").honosItem(3, "").honosItem(5, "7").text() + "\n" +        // 3, 3
      "D4,1,2,2,2\n" +                                                                        // 4, 4
      sampleRecord("\"E7\"") + "\n" +                                                         // 5, 5
      "\n" +                                                                                  // 6
      sampleRecord("E7") + "\n" +                                                             // 7, 6
      goodRecord("\"F\n9\"").mhls("x").text() + "\n" +                                        // 8-9, 7
      sampleRecord("E7") + "\n" +                                                             // 10, 8
      goodRecord("G8").setting("1").assessmentonly("1").phase("1").honosItem(1, "").text() + "\n" +  // 11, 9
      goodRecord("H9").setting("2").ageGroup("").text() + "\n" +                              // 12, 10
      goodRecord("I10").lsp16Item(3, "4").text() + "\n" +                                     // 13, 11
      goodRecord("J11").setting("1").ageGroup("4").text() + "\n";                             // 14, 12
  const std::string expected = std::string(kStart) +
      "2,2,B2,setting,5,invalid-code,\"setting is \"\"5\"\"; its codes are 1 and 3, so it is graded as 9\"\r\n"
      "2,2,B2,,,ungrouped,\"graded 999Z: the setting is not recognised (\"\"5\"\")\"\r\n"
      "3,3,C3,honosItem05,7,invalid-item,\"honosItem05 is \"\"7\"\"; its codes are 0 to 4, so it is graded as 9\"\r\n"
      "3,3,C3,,,incomplete-rating,\"graded 122Z: the HoNOS rating of age group 2 is incomplete: honosItem03 is "
      "missing, and honosItem05 (\"\"7\"\") is not valid\"\r\n"
      "4,4,D4,,,short-record,\"the record has 5 fields of 59; the 54 fields it lacks are missing values\"\r\n"
      "4,4,D4,,,missing-rating,\"graded 122Z: the HoNOS rating of age group 2 is missing (none of its 12 items is "
      "given), so the code ends in Z\"\r\n"
      "5,5,E7,id,E7,repeated-id,the id is also held by the records on lines 7 and 10\r\n"
      "7,6,E7,id,E7,repeated-id,the id is also held by the records on lines 5 and 10\r\n"
      "8,7,\"F\n9\",mhls,x,invalid-code,\"mhls is \"\"x\"\"; its codes are 1 and 2, so it is graded as 9\"\r\n"
      "10,8,E7,id,E7,repeated-id,the id is also held by the records on lines 5 and 7\r\n"
      "12,10,H9,setting,2,invalid-code,\"setting is \"\"2\"\"; its codes are 1 and 3, so it is graded as 9\"\r\n"
      "12,10,H9,,,ungrouped,\"graded 999Z: neither the setting (\"\"2\"\") nor the age group (missing) is "
      "recognised\"\r\n"
      "13,11,I10,lsp16Item03,4,invalid-item,\"lsp16Item03 is \"\"4\"\"; its codes are 0 to 3, so it is graded as "
      "9\"\r\n"
      "14,12,J11,ageGroup,4,invalid-code,\"ageGroup is \"\"4\"\"; its codes are 1, 2 and 3, so it is graded as "
      "9\"\r\n"
      "14,12,J11,,,ungrouped,\"graded 999Z: the age group is not recognised (\"\"4\"\")\"\r\n";
  for (const NamedWay& way : kWays) EXPECT_EQ(problemListOf(file, way.way), expected) << way.name;
}

// Each missing value that decided its record's code has a row of its own kind, saying what the
// code became; a missing value that the code did not read has none.
TEST(ProblemList, MissingValuesThatDecidedTheCode) {
  const std::string file =
      goodRecord("A1").assessmentonly("").text() + "\n" +                     // 222B1, not assessment only
      goodRecord("B2").phase("").text() + "\n" +                              // 292Z
      goodRecord("C3").setting("1").phase("1").mhls("").text() + "\n" +      // 1122B
      goodRecord("D4").honos("").text() + "\n" +                              // 222Z
      goodRecord("E5").lsp16Item(3, "").lsp16Item(7, "").text() + "\n" +     // 222B2
      goodRecord("E6").lsp16("").text() + "\n" +                              // 222B2
      // Read by nothing: the mhls of a phase other than 1, the phase of an assessment-only
      // record, the LSP-16 of setting 1, the phase and mhls of a record graded 999Z, the
      // rating of a record whose phase already gives the Z.
      goodRecord("F7").setting("1").mhls("").text() + "\n" +                  // 122B
      goodRecord("G8").assessmentonly("1").phase("").text() + "\n" +          // 202Z
      goodRecord("H9").setting("1").lsp16("").text() + "\n" +                 // 122B
      goodRecord("I10").ageGroup("").phase("").mhls("").text() + "\n" +      // 999Z
      goodRecord("J11").phase("").honos("").text() + "\n";                    // 292Z
  const std::string expected = std::string(kStart) +
      "1,1,A1,assessmentonly,,missing-assessmentonly,\"graded 222B1: assessmentonly is missing, so the record is not "
      "taken as assessment only (its phase digit is 2, not 0)\"\r\n"
      "2,2,B2,phase,,missing-phase,\"graded 292Z: phase is missing, so it is graded as 9 and the code ends in Z\"\r\n"
      "3,3,C3,mhls,,missing-mhls,\"graded 1122B: mhls is missing, so the mhls digit is 2\"\r\n"
      "4,4,D4,,,missing-rating,\"graded 222Z: the HoNOS rating of age group 2 is missing (none of its 12 items is "
      "given), so the code ends in Z\"\r\n"
      "5,5,E5,,,missing-lsp16-items,\"graded 222B2: the LSP-16 rating is incomplete, so the LSP-16 digit is 2: "
      "lsp16Item03 and lsp16Item07 are missing\"\r\n"
      "6,6,E6,,,missing-lsp16-items,\"graded 222B2: the LSP-16 rating is incomplete, so the LSP-16 digit is 2: none "
      "of its 16 items is given\"\r\n"
      "10,10,I10,,,ungrouped,graded 999Z: the age group is not recognised (missing)\r\n"
      "11,11,J11,phase,,missing-phase,\"graded 292Z: phase is missing, so it is graded as 9 and the code ends in Z\"\r\n";
  for (const NamedWay& way : kWays) EXPECT_EQ(problemListOf(file, way.way), expected) << way.name;
}

// A field holding a semicolon or a tab is quoted, so that an import that splits at either
// keeps the row in its columns; other fields stay as they are.
TEST(ProblemList, SemicolonsAndTabsAreQuoted) {
  const std::string file = goodRecord("S;1").setting("a\tb").text() + "\n";
  const std::string list = problemListOf(file);
  EXPECT_NE(list.find("\r\n1,1,\"S;1\",setting,\"a\tb\",invalid-code,"), std::string::npos) << list;
  EXPECT_NE(list.find("\r\n1,1,\"S;1\",,,ungrouped,"), std::string::npos) << list;
}

// A file without problems, and one without records, still get the header.
TEST(ProblemList, HeaderAloneWithoutProblems) {
  for (const std::string& file : {sampleRecord("1") + "\n" + sampleRecord("2") + "\r\n", std::string()}) {
    for (const NamedWay& way : kWays) EXPECT_EQ(problemListOf(file, way.way), kStart) << way.name;
  }
}

// Fields are counted as the reader counts them (a double quote inside an unquoted field is
// text), and the sentence of a record that lacks one field is singular.
TEST(ProblemList, ShortRecordsAreCountedAsTheReaderCountsThem) {
  const std::string whole = sampleRecord("E1");
  const std::string lacksOne = whole.substr(0, whole.rfind(',')) + "\n";
  for (const NamedWay& way : kWays) {
    EXPECT_EQ(problemListOf(sampleRecord("10\"0\"01") + "\n", way.way), kStart) << way.name;
    EXPECT_EQ(problemListOf("E2,1\"x,2,\"2,2\",2\"\n", way.way).find(
                  "1,1,E2,,,short-record,\"the record has 5 fields of 59; the 54 fields it lacks are missing values\"\r\n"),
              kStart.size())
        << way.name;
    EXPECT_EQ(problemListOf(lacksOne, way.way),
              std::string(kStart) +
                  "1,1,E1,,,short-record,\"the record has 58 fields of 59; the 1 field it lacks is a missing value\"\r\n"
                  // The field it lacks is the last LSP-16 item, which decides its code's last digit.
                  "1,1,E1,,,missing-lsp16-items,\"graded 222B2: the LSP-16 rating is incomplete, so the LSP-16 digit "
                  "is 2: lsp16Item16 is missing\"\r\n")
        << way.name;
  }
}

TEST(ProblemList, RepeatedIdNamesTheFirstOtherLinesAndTheirNumber) {
  std::string file;
  for (int i = 0; i < 13; ++i) file += sampleRecord("\"same id\"") + "\n";
  for (const NamedWay& way : kWays) {
    const std::string list = problemListOf(file, way.way);
    EXPECT_NE(list.find("\r\n1,1,same id,id,same id,repeated-id,\"the id is also held by 12 other records, the first "
                        "10 of them on lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11\"\r\n"),
              std::string::npos)
        << way.name << list;
    EXPECT_NE(list.find("\r\n13,13,same id,id,same id,repeated-id,\"the id is also held by 12 other records, the "
                        "first 10 of them on lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10\"\r\n"),
              std::string::npos)
        << way.name << list;
  }
}

/// A hash that every id shares.
std::uint64_t oneKeyForAll(std::string_view) { return kFirstHashedIdKey | 42; }

// Ids compared as a CSV reader gives them, quoted or not; different ids that share a key
// stay apart. The same from the keys a run kept, whether the lines are known or walked for,
// and whether the ids rise or not.
TEST(IdRepeats, EveryRecordOfEveryRepeatedId) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;  // as written, one record a line
    IdRepeats::KeyOf keyOf;
    std::vector<std::vector<std::uint64_t>> lines;  // per record, the lines of its id's records
  };
  std::vector<Case> cases = {
      {"quoted and not", {"\"E7\"", "E7", "E8"}, idKey, {{1, 2}, {1, 2}, {}}},
      {"doubled quote", {"\"E\"\"7\"", "E\"7", "E7"}, idKey, {{1, 2}, {1, 2}, {}}},
      {"empty ids are none", {"", "\"\"", "", "x"}, idKey, {{}, {}, {}, {}}},
      {"long ids", {"EPISODE-000001", "EPISODE-000002", "\"EPISODE-000001\""}, idKey, {{1, 3}, {}, {1, 3}}},
      {"one key for all", {"A", "B", "A", "C", "B", "B"}, oneKeyForAll, {{1, 3}, {2, 5, 6}, {1, 3}, {}, {2, 5, 6},
                                                                         {2, 5, 6}}},
      {"one key, no repeat", {"A", "B", "C"}, oneKeyForAll, {{}, {}, {}}},
  };
  // Falling ids, too many to be told by the few that break a rise; record 51 and the last
  // share one.
  Case falling{"falling ids", {}, idKey, {}};
  for (int i = 200; i >= 1; --i) falling.ids.push_back("F" + std::to_string(i));
  falling.ids.emplace_back("F150");
  falling.lines.assign(falling.ids.size(), {});
  falling.lines[50] = falling.lines[200] = {51, 201};
  cases.push_back(falling);

  for (const Case& c : cases) {
    test::TempFolder folder;
    std::string file;
    for (const std::string& id : c.ids) file += sampleRecord(id) + "\n";
    const GroupingResult run = groupContent(folder, "in.csv", file);
    std::vector<std::uint64_t> keys;
    std::string scratch;
    EpisodeTable::Walk walk = run.records.walk();
    for (std::size_t i = 0; i < run.size(); ++i) {
      const std::string_view id = idValue(walk.next()->bytes(), scratch);
      keys.push_back(id.empty() ? 0 : c.keyOf(id));
    }
    const struct {
      const char* name;
      Result<IdRepeats> repeats;
    } ways[] = {{"walked", IdRepeats::find(run.records, c.keyOf)},
                {"kept keys, lines known", IdRepeats::find(run.records, keys, 1)},
                {"kept keys, lines walked for", IdRepeats::find(run.records, keys, 0)}};
    for (auto [name, repeats] : ways) {
      ASSERT_TRUE(repeats.ok()) << c.name << ", " << name;
      for (std::size_t i = 0; i < c.ids.size(); ++i) {
        const std::span<const std::uint64_t> lines = repeats->linesOfIdOf(i);
        EXPECT_EQ(std::vector<std::uint64_t>(lines.begin(), lines.end()), c.lines[i])
            << c.name << ", " << name << ", record " << i + 1;
      }
    }
  }
}

// Values of any bytes, in the id and in a field, read back exactly by Python's csv module.
TEST(ProblemList, PythonCsvReadsEveryValueBackExactly) {
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  struct Value {
    std::string written;  // as the episode file holds it
    std::string value;    // as a CSV reader gives it
  };
  const std::vector<Value> values = {
      {std::string("\"nul\0byte\"", 10), std::string("nul\0byte", 8)},
      {"\"lone\rcr\"", "lone\rcr"},
      {"\"line\nfeed\"", "line\nfeed"},
      {"\"cr\r\nlf\"", "cr\r\nlf"},
      {"bad\xFF\xFEutf8", "bad\xFF\xFEutf8"},
      {"\"comma, \"\"quote\"\"\"", "comma, \"quote\""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"  blanks  ", "  blanks  "},
      {std::string(5000, 'x'), std::string(5000, 'x')},
  };
  test::TempFolder folder;
  std::string file;
  for (const Value& v : values) file += EpisodeLine().id(v.written).setting(v.written).ageGroup("2").text() + "\n";
  const GroupingResult run = groupContent(folder, "in.csv", file);
  ASSERT_TRUE(writeProblemList(run, folder.path("list.csv")).ok());
  folder.write("read.py",
               "import csv, sys\n"
               "with open(sys.argv[1], encoding='utf-8-sig', errors='surrogateescape', newline='') as f:\n"
               "    for row in csv.reader(f):\n"
               "        print(' '.join(v.encode('utf-8', 'surrogateescape').hex() for v in row))\n");
  const test::ProcessOutput python =
      test::runProcess("python3 \"" + folder.path("read.py") + "\" \"" + folder.path("list.csv") + "\"", folder);
  ASSERT_EQ(python.exitStatus, 0) << python.err;

  const auto hex = [](const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
      text += kDigits[static_cast<unsigned char>(c) >> 4];
      text += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return text;
  };
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(python.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream words(line + " ");
    for (std::string word; std::getline(words, word, ' ');) fields.push_back(word);
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 1 + 2 * values.size()) << python.out;  // the setting's row and the 999Z row of each
  EXPECT_EQ(rows[0][0], hex("line"));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::vector<std::string>& code = rows[1 + 2 * i];
    const std::vector<std::string>& ungrouped = rows[2 + 2 * i];
    ASSERT_EQ(code.size(), 7u) << i;
    ASSERT_EQ(ungrouped.size(), 7u) << i;
    EXPECT_EQ(code[1], hex(std::to_string(i + 1)));
    EXPECT_EQ(code[2], hex(values[i].value)) << i;
    EXPECT_EQ(code[3], hex("setting")) << i;
    EXPECT_EQ(code[4], hex(values[i].value)) << i;
    EXPECT_EQ(code[5], hex("invalid-code")) << i;
    EXPECT_EQ(ungrouped[2], hex(values[i].value)) << i;
    EXPECT_EQ(ungrouped[5], hex("ungrouped")) << i;
  }
}

// A list that cannot be written names itself and what to do, and leaves nothing behind.
TEST(ProblemList, UnwritablePlaceFailsAndLeavesNothing) {
  struct Case {
    const char* target;  // under the folder
    const char* reason;
  };
  std::vector<Case> cases = {
      {"missing/in_problems.csv", "choose an existing folder"},
      {"taken/in_problems.csv", "a folder has the problem list's name"},
  };
  if (workbooksWritten()) {
    cases.push_back({"missing/in_problems.xlsx", "choose an existing folder"});
    cases.push_back({"taken/in_problems.xlsx", "a folder has the problem workbook's name"});
  } else {
    cases.push_back({"in_problems.xlsx", kNoWorkbooks.data()});  // a literal: its text ends with a NUL
  }
  for (const Case& c : cases) {
    test::TempFolder folder;
    const GroupingResult run = groupContent(folder, "in.csv", goodRecord("1").setting("5").text() + "\n");
    std::filesystem::create_directories(folder.fsPath("taken/in_problems.csv"));
    std::filesystem::create_directories(folder.fsPath("taken/in_problems.xlsx"));
    const test::FolderSnapshot before = test::snapshot(folder.fsPath());
    const test::FolderSnapshot beforeTaken = test::snapshot(folder.fsPath("taken"));
    const std::string path = folder.path(c.target);
    const Result<platform::FileFacts> written = writeProblemList(run, path);
    ASSERT_FALSE(written.ok()) << c.target;
    EXPECT_EQ(written.error().file, path);
    EXPECT_NE(written.error().message().find(c.reason), std::string::npos) << written.error().message();
    EXPECT_EQ(test::snapshot(folder.fsPath()), before) << c.target;
    EXPECT_EQ(test::snapshot(folder.fsPath("taken")), beforeTaken) << c.target;
  }
}

// A workbook cell holds a text as it is when XML can carry it, and with the report's marks
// when it cannot; a text too long for a cell is cut, saying how long it was.
TEST(ProblemWorkbook, CellTextKeepsWhatXmlCarriesAndMarksTheRest) {
  struct Case {
    std::string text;
    std::string cell;
  };
  const Case cases[] = {
      {"0001736", "0001736"},
      {"=1+1", "=1+1"},
      {"1\xC2\xA0", "1\xC2\xA0"},               // a no-break space is UTF-8 that XML carries
      {"\xE6\x82\xA3\xE8\x80\x85", "\xE6\x82\xA3\xE8\x80\x85"},
      {"a\tb\r\nc", "a\tb\r\nc"},
      {"caf\xE9", "caf[0xE9]"},
      {std::string("a\0b", 3), "a[NUL]b"},
      {"x\x01y", "x[U+0001]y"},
      {"\xEF\xBF\xBE", "[U+FFFE]"},
      {"_x0041_", "_x005F_x0041_"},  // else read as "A"
      {"a_x00_x12G_", "a_x00_x12G_"},
  };
  for (const Case& c : cases) EXPECT_EQ(workbookCellText(c.text), c.cell) << c.text;
  const std::string cut = workbookCellText(std::string(40'000, 'a'));
  EXPECT_EQ(cut, std::string(32'000, 'a') + "\xE2\x80\xA6 (40000 bytes)");
}

// A list whose path ends in .xlsx is a workbook (a zip file), made the same three ways, whose
// facts are those of the file written.
TEST(ProblemList, WorkbookPathWritesAWorkbook) {
  if (!workbooksWritten()) GTEST_SKIP() << "this build writes no workbook";
  for (const NamedWay& way : {kWays[0], kWays[1]}) {
    test::TempFolder folder;
    const GroupingResult run =
        groupContent(folder, "in.csv", goodRecord("007").setting("5").text() + "\n", way.way == Way::kWithMarks);
    const Result<platform::FileFacts> written = writeProblemList(run, folder.path("in_problems.xlsx"));
    ASSERT_TRUE(written.ok()) << written.error().message();
    const std::string bytes = folder.read("in_problems.xlsx");
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04")) << way.name;
    EXPECT_EQ(written->bytes, bytes.size()) << way.name;
    EXPECT_EQ(written->sha256.size(), 64u) << way.name;
    // Nothing but the workbook and the input is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.fsPath()), {}), 2) << way.name;
  }
}

// The list reads the file again: one that changed after the run gives no list.
TEST(ProblemList, FileChangedSinceTheRunGivesNoList) {
  test::TempFolder folder;
  const std::string original = goodRecord("1").setting("5").text() + "\n" + sampleRecord("2") + "\n";
  const GroupingResult run = groupContent(folder, "in.csv", original);
  std::string changed = original;
  changed[changed.size() - 2] = '2';  // the last LSP-16 item: same length, other bytes
  test::writeBytes(folder.fsPath("in.csv"), changed);
  const Result<platform::FileFacts> written = writeProblemList(run, folder.path("list.csv"));
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().message().find("changed"), std::string::npos) << written.error().message();
  EXPECT_FALSE(std::filesystem::exists(folder.fsPath("list.csv")));
}

}  // namespace
}  // namespace qelvo
