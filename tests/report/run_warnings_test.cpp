/*
 * Checks the warnings given about a whole extract, starting from in-memory text. summaryOf parses
 * and groups the text and hands on the run's summary, from which warningsOf makes the warnings.
 * The first test compares their keys through warningKeys; the other two compare the full message
 * and need content that sets off exactly one warning, since they look at the first entry alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "episode_file/episode_reader.h"
#include "report/run_warnings.h"
#include "run/grouping_run.h"
#include "support/episode_line.h"

namespace qelvo {
namespace {

/// The summary of a run over `content`.
RunSummary summaryOf(const std::string& content) {
  Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv", 0);
  EXPECT_TRUE(file.ok()) << (file ? "" : file.error().message());
  // ASSERT_ macros need a void function, so a failed parse is recorded above and ends here with an
  // empty summary; value() is then not called on an error.
  if (!file) return {};
  Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), RunRequest{});
  EXPECT_TRUE(result.ok());
  return result ? result->summary : RunSummary{};
}

/// Keys of the warnings a run over `content` gives.
std::vector<std::string> warningKeys(const std::string& content) {
  std::vector<std::string> keys;
  for (const RunWarning& warning : warningsOf(summaryOf(content))) keys.push_back(warning.key);
  return keys;
}

TEST(RunWarnings, WholeFilesThatAreNoEpisodeExtract) {
  const auto good = [](const char* id) {
    return test::EpisodeLine().id(id).setting("1").ageGroup("2").phase("2").mhls("1").text();
  };
  const auto ungrouped = [](const char* id) {
    return test::EpisodeLine().id(id).setting("5").ageGroup("2").phase("2").text();
  };
  std::string header = "id,setting,assessmentonly,ageGroup,phase,mhls";
  for (int i = 0; i < 53; ++i) header += ",item";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> keys;
  };
  // Keys are compared in order as well as by value. "Mostly" means more than half: 2 of 3 records
  // graded 999Z warn, 1 of 2 do not. Lines split by semicolons or tabs hold no comma, so each is
  // one long field without a setting, hence mostlyUngrouped beside separator. Two header lines
  // share the id "id" and count as repeated; three empty ids, bare or quoted, do not.
  const Case cases[] = {
      {"clean", good("1") + "\n" + good("2") + "\n" + good("3") + "\n", {}},
      {"semicolons", "1;1;2;2;2;1\n2;1;2;2;2;1\n3;1;2;2;2;1\n", {"separator", "mostlyUngrouped"}},
      {"tabs", "1\t1\t2\t2\t2\t1\n2\t1\t2\t2\t2\t1\n", {"separator", "mostlyUngrouped"}},
      {"header line", header + "\n" + good("1") + "\n" + good("2") + "\n" + good("3") + "\n", {"headerLine"}},
      {"header line of a file of headers", header + "\n" + header + "\n", {"mostlyUngrouped", "repeatedIds"}},
      {"empty", "", {"noRecords"}},
      {"only empty lines", "\n\r\n\n", {"noRecords"}},
      {"mostly 999Z", ungrouped("1") + "\n" + ungrouped("2") + "\n" + good("3") + "\n", {"mostlyUngrouped"}},
      {"half 999Z", ungrouped("1") + "\n" + good("2") + "\n", {}},
      {"an id twice", good("1") + "\n" + good("2") + "\n" + good("1") + "\n", {"repeatedIds"}},
      {"empty ids", good("") + "\n" + good("\"\"") + "\n" + good("") + "\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(warningKeys(c.content), c.keys) << c.name;
}

TEST(RunWarnings, NameWhatWasSeenAndWhatToDo) {
  const auto ungrouped = [](const char* id) {
    return test::EpisodeLine().id(id).setting("5").ageGroup("2").phase("2").text();
  };
  // Names no ageGroup and is counted under that field: with the two records of setting 5, the
  // reasons add up to 2 + 1 = 3.
  const std::string noAge = test::EpisodeLine().id("3").setting("1").phase("2").text();
  struct Case {
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {ungrouped("1") + "\n" + ungrouped("2") + "\n" + noAge + "\n",
       "3 of 3 records were graded \"999Z\" (setting not recognised in 2, ageGroup not recognised in 1); check "
       "the setting and ageGroup fields (fields 2 and 4) of the extract"},
      // One record is the subject of the sentence: "was", not "were".
      {ungrouped("1") + "\n",
       "1 of 1 record was graded \"999Z\" (setting not recognised in 1); check the setting and ageGroup fields "
       "(fields 2 and 4) of the extract"},
  };
  for (const Case& c : cases) {
    const std::vector<RunWarning> warnings = warningsOf(summaryOf(c.content));
    ASSERT_EQ(warnings.size(), 1u) << c.message;
    EXPECT_EQ(warnings[0].message, c.message);
  }
}

TEST(RunWarnings, RepeatedIdsNameTheFirstByItsValueAndItsLines) {
  using test::sampleRecord;
  struct Case {
    std::string first, firstAgain, second;  // ids: the first (written two ways), then the second twice
    std::string message;
  };
  // Ids are matched by value, not by spelling: E7 with and without quotes is one id. In the last
  // case the second id is empty and, though on two lines, is not counted, hence "1 id" and the
  // singular wording.
  const Case cases[] = {
      {"E7", "E7", "E8",
       "2 ids occur more than once (the first, \"E7\", on lines 1 and 4), though an id names one episode; check the "
       "extract for repeated records"},
      {"\"E7\"", "E7", "\"E8\"",
       "2 ids occur more than once (the first, \"E7\", on lines 1 and 4), though an id names one episode; check the "
       "extract for repeated records"},
      {"\"E,7\"", "\"E,7\"", "E8",
       "2 ids occur more than once (the first, \"E,7\", on lines 1 and 4), though an id names one episode; check the "
       "extract for repeated records"},
      {"\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\"", "",
       "1 id occurs more than once (the first, \"say \"hi\"\", on lines 1 and 4), though an id names one episode; "
       "check the extract for repeated records"},
  };
  for (const Case& c : cases) {
    const std::string content = sampleRecord(c.first) + "\n" + sampleRecord(c.second) + "\n\n" +
                                sampleRecord(c.firstAgain) + "\n" + sampleRecord(c.second) + "\n";
    const std::vector<RunWarning> warnings = warningsOf(summaryOf(content));
    ASSERT_EQ(warnings.size(), 1u) << c.first;
    EXPECT_EQ(warnings[0].key, "repeatedIds");
    EXPECT_EQ(warnings[0].message, c.message);
  }
}

}  // namespace
}  // namespace qelvo
