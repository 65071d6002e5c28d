#include "embed/self_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "episode_file/episode_reader.h"
#include "run/grouping_run.h"

namespace qelvo {
namespace {

constexpr const char* kPassed = "self-test passed: 106 records, 92 of 92 class codes";

/// The built-in references with the expected code of one record changed.
std::vector<ReferenceExtract> withCode(std::size_t extract, std::size_t record, const std::string& code) {
  std::vector<ReferenceExtract> extracts = referenceExtracts();
  extracts.at(extract).records.at(record).code = code;
  return extracts;
}

/// The failure's line up to the advice that follows every failure.
std::string failureOf(const SelfTestOutcome& outcome) {
  EXPECT_FALSE(outcome.passed);
  const std::size_t advice = outcome.line.find("; this installation does not group as it should");
  EXPECT_NE(advice, std::string::npos) << outcome.line;
  return outcome.line.substr(0, advice);
}

TEST(SelfTest, BuiltInReferencesPass) {
  const SelfTestOutcome outcome = runSelfTest();
  EXPECT_TRUE(outcome.passed);
  EXPECT_EQ(outcome.line, kPassed);
}

// Every way of scanning records that this processor offers gives the references' codes.
TEST(SelfTest, PassesWithEveryScanThisProcessorRuns) {
  const std::vector<PlainScan> scans = availablePlainScans();
  for (const PlainScan scan : scans) {
    usePlainScan(scan);
    EXPECT_EQ(runSelfTest().line, kPassed) << "scan " << static_cast<int>(scan);
  }
  usePlainScan(scans.back());
}

// One expected code changed: the self-test fails at that record and says where it is.
TEST(SelfTest, OneChangedCodeFailsAtItsRecord) {
  struct Case {
    std::size_t extract;
    std::size_t record;
    const char* code;
    const char* failure;
  };
  const Case cases[] = {
      // the first record
      {0, 0, "191Z",
       R"(self-test failed: reference extract "class codes", record 1 (line 1, id 1001): expected 191Z, got 999Z)"},
      // among the records whose weighted sums are taken eight at a time where the processor can
      {0, 84, "1122B",
       R"(self-test failed: reference extract "class codes", record 85 (line 85, id 1604): expected 1122B, )"
       R"(got 1122A)"},
      // the last record, after the last whole eight
      {0, 94, "242B1",
       R"(self-test failed: reference extract "class codes", record 95 (line 95, id 1708): expected 242B1, )"
       R"(got 242B2)"},
      // the first record after the byte-order mark, every value in quotes
      {1, 0, "1122A",
       R"(self-test failed: reference extract "quoted fields, CR LF", record 1 (line 1, id 2001): )"
       R"(expected 1122A, got 1121A)"},
      // an id holding a comma and quotes, given as read
      {1, 1, "222B2",
       R"(self-test failed: reference extract "quoted fields, CR LF", record 2 (line 2, id 2002, "the second"): )"
       R"(expected 222B2, got 222B1)"},
      // the record after one that takes two lines
      {1, 3, "1122Z",
       R"(self-test failed: reference extract "quoted fields, CR LF", record 4 (line 5, id 2004): )"
       R"(expected 1122Z, got 1122B)"},
      // the last record, which ends the file without a line break
      {1, 10, "101Z",
       R"(self-test failed: reference extract "quoted fields, CR LF", record 11 (line 12, id 2011): )"
       R"(expected 101Z, got 999Z)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(runSelfTest(withCode(c.extract, c.record, c.code))), c.failure);
  }
}

TEST(SelfTest, AnIdHoldingALineBreakIsGivenAsRead) {
  const std::string failure = failureOf(runSelfTest(withCode(1, 2, "133B")));
  EXPECT_EQ(failure, "self-test failed: reference extract \"quoted fields, CR LF\", record 3 (line 3, id 2003\r\n"
                     "continued): expected 133B, got 133A");
}

// References that no longer read as records of their own fail before any code is compared.
TEST(SelfTest, ReferencesThatDoNotReadAsTheirRecordsFail) {
  struct Case {
    const char* what;
    std::string text;  // put in place of the last record of the first extract
    std::string failure;
  };
  const Case cases[] = {
      {"two records in one", "1708,1\n1709,1",
       R"(self-test failed: reference extract "class codes" holds 95 records, but 96 were read)"},
      {"no record at all (an empty line)", "",
       R"(self-test failed: reference extract "class codes" holds 95 records, but 94 were read)"},
      {"a record the reader refuses", "1708,\"open",
       R"(self-test failed: reference extract "class codes": line 95: )"},
  };
  for (const Case& c : cases) {
    std::vector<ReferenceExtract> extracts = referenceExtracts();
    extracts[0].records.back().text = c.text;
    const SelfTestOutcome outcome = runSelfTest(extracts);
    EXPECT_TRUE(failureOf(outcome).starts_with(c.failure)) << c.what << ": " << outcome.line;
  }
}

TEST(SelfTest, ReferencesThatLeaveACodeOutFail) {
  std::vector<ReferenceExtract> extracts = referenceExtracts();
  for (ReferenceExtract& extract : extracts) {
    std::erase_if(extract.records, [](const ReferenceRecord& r) { return r.code == "1121A" || r.code == "232B2"; });
  }
  EXPECT_EQ(failureOf(runSelfTest(extracts)),
            "self-test failed: the reference records hold 90 of 92 class codes; none holds 1121A, 232B2");
}

// The built-in extracts hold what the self-test is said to check, as the run itself counts
// it: every reason for "999Z", short records, quoted fields, a byte-order mark, CR LF.
TEST(SelfTest, BuiltInReferencesHoldWhatTheyShouldCheck) {
  RunSummary total;
  bool byteOrderMark = false;
  bool crLf = false;
  bool quoted = false;
  for (const ReferenceExtract& extract : referenceExtracts()) {
    Result<EpisodeFile> file = parseEpisodeFile(extract.content(), extract.name);
    ASSERT_TRUE(file) << file.error().message();
    byteOrderMark = byteOrderMark || file->records.hasByteOrderMark();
    crLf = crLf || file->records.lineBreak() == "\r\n";
    RunRequest request;
    const Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), request);
    ASSERT_TRUE(result) << result.error().message();
    total.ungroupedSetting += result->summary.ungroupedSetting;
    total.ungroupedAgeGroup += result->summary.ungroupedAgeGroup;
    total.ungroupedBoth += result->summary.ungroupedBoth;
    total.shortRecords += result->summary.shortRecords;
    quoted = quoted || std::any_of(extract.records.begin(), extract.records.end(),
                                   [](const ReferenceRecord& r) { return r.text.find('"') != std::string::npos; });
  }
  EXPECT_GT(total.ungroupedSetting, 0U);
  EXPECT_GT(total.ungroupedAgeGroup, 0U);
  EXPECT_GT(total.ungroupedBoth, 0U);
  EXPECT_GT(total.shortRecords, 0U);
  EXPECT_TRUE(quoted);
  EXPECT_TRUE(byteOrderMark);
  EXPECT_TRUE(crLf);
}

}  // namespace
}  // namespace qelvo
