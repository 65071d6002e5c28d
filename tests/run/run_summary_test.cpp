#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "episode_file/class_codes.h"
#include "episode_file/episode_reader.h"
#include "run/grouping_run.h"
#include "run/summary_counter.h"
#include "support/episode_line.h"

namespace qelvo {
namespace {

/// The summary of a run over `content`, read in blocks of `blockSize` bytes (0: whole).
RunSummary summaryOf(const std::string& content, std::size_t blockSize = 0) {
  Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv", blockSize);
  EXPECT_TRUE(file.ok()) << (file ? "" : file.error().message());
  if (!file) return {};
  Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), RunRequest{});
  EXPECT_TRUE(result.ok());
  return result ? result->summary : RunSummary{};
}

using Codes = std::vector<std::pair<std::string, std::uint64_t>>;

TEST(RunSummary, CountsRecordsCodesAndFieldQuality) {
  using test::EpisodeLine;
  const std::string line1 =
      EpisodeLine().id("1").setting("1").ageGroup("2").phase("1").mhls("1").honos("1").lsp16("2").text();
  // Assessment only; phase a text, mhls missing, one HoNOSCA item an invalid digit.
  const std::string line3 =
      EpisodeLine().id("2").setting("3").assessmentonly("1").ageGroup("1").phase("x").honosca("0").honoscaItem(13, "7").text();
  // Setting "2" is no code of its field, nor flag "9"; one LSP-16 item "1.0".
  const std::string line4 = EpisodeLine()
                                .id("3")
                                .setting("2")
                                .assessmentonly("9")
                                .ageGroup("3")
                                .phase("4")
                                .mhls("2")
                                .honos65("4")
                                .lsp16("0")
                                .lsp16Item(16, "1.0")
                                .text();
  const std::string content = line1 + "\n\n" + line3 + "\n" + line4 + "\nx,1\n";

  for (const std::size_t blockSize : {std::size_t{0}, std::size_t{64}, std::size_t{97}}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    const RunSummary s = summaryOf(content, blockSize);
    EXPECT_EQ(s.records, 4u);
    EXPECT_EQ(s.emptyLinesSkipped, 1u);
    EXPECT_EQ(s.shortRecords, 1u);
    EXPECT_EQ(s.firstRecordLine, 1u);
    EXPECT_EQ(s.firstRecordKeyCodes, 3);

    const auto& settingSummary = s.codedFields[0];
    EXPECT_EQ(settingSummary.valid, (Codes{{"1", 2}, {"3", 1}}));
    EXPECT_EQ(settingSummary.missing, 0u);
    EXPECT_EQ(settingSummary.invalid, 1u);
    ASSERT_EQ(settingSummary.topInvalid.size(), 1u);
    EXPECT_EQ(settingSummary.topInvalid[0].text, "2");
    EXPECT_EQ(settingSummary.topInvalid[0].firstLine, 4u);

    EXPECT_EQ(s.codedFields[1].valid, (Codes{{"1", 1}, {"2", 1}}));
    EXPECT_EQ(s.codedFields[1].missing, 1u);
    EXPECT_EQ(s.codedFields[1].invalid, 1u);
    EXPECT_EQ(s.codedFields[2].valid, (Codes{{"1", 1}, {"2", 1}, {"3", 1}}));
    EXPECT_EQ(s.codedFields[2].invalid, 0u);
    EXPECT_EQ(s.codedFields[3].valid, (Codes{{"1", 1}, {"2", 0}, {"3", 0}, {"4", 1}}));
    EXPECT_EQ(s.codedFields[3].missing, 1u);
    ASSERT_EQ(s.codedFields[3].topInvalid.size(), 1u);
    EXPECT_EQ(s.codedFields[3].topInvalid[0].text, "x");
    EXPECT_EQ(s.codedFields[3].topInvalid[0].firstLine, 3u);
    EXPECT_EQ(s.codedFields[4].missing, 2u);

    struct Expected {
      std::uint64_t rated, complete, invalid;
      std::string text;  // the one invalid text, or none
      std::uint64_t line;
    };
    const Expected expected[] = {{1, 0, 1, "7", 3}, {1, 1, 0, "", 0}, {1, 1, 0, "", 0}, {2, 1, 1, "1.0", 4}};
    for (std::size_t i = 0; i < 4; ++i) {
      const InstrumentSummary& instrument = s.instruments[i];
      SCOPED_TRACE(instrument.name);
      EXPECT_EQ(instrument.rated, expected[i].rated);
      EXPECT_EQ(instrument.complete, expected[i].complete);
      EXPECT_EQ(instrument.invalid, expected[i].invalid);
      if (expected[i].text.empty()) {
        EXPECT_TRUE(instrument.topInvalid.empty());
      } else {
        ASSERT_EQ(instrument.topInvalid.size(), 1u);
        EXPECT_EQ(instrument.topInvalid[0].text, expected[i].text);
        EXPECT_EQ(instrument.topInvalid[0].firstLine, expected[i].line);
      }
    }

    // Record 3 is assessment only (201Z); records 4 and "x,1" are not grouped: setting "2"
    // and a missing age group.
    EXPECT_EQ(s.countOf("201Z"), 1u);
    EXPECT_EQ(s.countOf("999Z"), 2u);
    EXPECT_EQ(s.ungroupedSetting, 1u);
    EXPECT_EQ(s.ungroupedAgeGroup, 1u);
    EXPECT_EQ(s.ungroupedBoth, 0u);
    std::uint64_t coded = 0;
    for (const auto& [code, n] : s.classCodes) coded += n;
    EXPECT_EQ(coded, 4u);
    EXPECT_TRUE(std::is_sorted(s.classCodes.begin(), s.classCodes.end(),
                               [](const auto& a, const auto& b) { return a.first.view() < b.first.view(); }));
    EXPECT_TRUE(s.invalidTextsComplete);
  }
}

TEST(RunSummary, CountsRecordsNotGroupedOverManyBlocksOfCodes) {
  // More records than the run gives codes to at a time, those not grouped for either reason
  // or both spread over every block, the last block partial.
  using test::EpisodeLine;
  constexpr std::size_t kRecords = 40000;
  std::string content;
  std::uint64_t setting = 0;
  std::uint64_t ageGroup = 0;
  std::uint64_t both = 0;
  for (std::size_t i = 0; i < kRecords; ++i) {
    const bool badSetting = i % 7 == 3;
    const bool badAgeGroup = i % 11 == 5 || i + 1 == kRecords;
    content += EpisodeLine()
                   .id(std::to_string(i))
                   .setting(badSetting ? "2" : "1")
                   .ageGroup(badAgeGroup ? "x" : "2")
                   .phase("1")
                   .mhls("1")
                   .text() +
               "\n";
    setting += badSetting && !badAgeGroup ? 1 : 0;
    ageGroup += !badSetting && badAgeGroup ? 1 : 0;
    both += badSetting && badAgeGroup ? 1 : 0;
  }
  const RunSummary s = summaryOf(content);
  EXPECT_EQ(s.records, kRecords);
  EXPECT_EQ(s.ungroupedSetting, setting);
  EXPECT_EQ(s.ungroupedAgeGroup, ageGroup);
  EXPECT_EQ(s.ungroupedBoth, both);
  EXPECT_EQ(s.countOf("999Z"), setting + ageGroup + both);
}

TEST(RunSummary, CountsEachClassCodeAndAnyOtherText) {
  // Every class code, each some dozens of times, on even and odd rows, in runs and apart.
  std::vector<ClassCode> every;
  for (std::size_t i = 0; i < kClassCodes.size(); ++i) {
    for (std::size_t n = 0; n <= i; ++n) every.emplace_back(kClassCodes[(i + n * 7) % kClassCodes.size()]);
  }
  every.insert(every.begin() + 10, 5, ClassCode("999Z"));

  struct Case {
    std::string name;
    std::vector<ClassCode> codes;
  };
  std::vector<Case> cases{
      {"none", {}},
      {"one", {ClassCode("222B1")}},
      {"every class code", every},
      {"odd count", std::vector<ClassCode>(every.begin(), every.end() - 1)},
      // Texts that are no class code: one that is empty (not yet assigned) and one that
      // differs from "101Z" only in its size.
      {"with other texts", every},
  };
  cases.back().codes.insert(cases.back().codes.begin() + 3, ClassCode(""));
  cases.back().codes.push_back(ClassCode("101"));
  cases.back().codes.push_back(ClassCode("101Z1"));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::uint64_t> want;
    for (const ClassCode& code : c.codes) ++want[std::string(code.view())];
    Codes wanted(want.begin(), want.end());
    Codes got;
    for (const auto& [code, n] : countEachCode(c.codes)) got.emplace_back(std::string(code.view()), n);
    EXPECT_EQ(got, wanted);
    // Given in blocks, as a run gives them: the blocks without other texts count as before.
    ClassCodeTally tally;
    for (std::size_t first = 0; first < c.codes.size(); first += 7) {
      tally.add(std::span<const ClassCode>(c.codes).subspan(first, std::min<std::size_t>(7, c.codes.size() - first)));
    }
    Codes inBlocks;
    for (const auto& [code, n] : tally.counts()) inBlocks.emplace_back(std::string(code.view()), n);
    EXPECT_EQ(inBlocks, wanted);
    if (c.name == "every class code") {
      EXPECT_EQ(got.size(), kClassCodes.size());
    }
  }
}

TEST(RunSummary, FieldCountsHoldOverManyBlocksOfRows) {
  // 70,001 records, counted a block of rows at a time: invalid codes and rated
  // instruments on the first and last rows and every 9,973rd.
  using test::EpisodeLine;
  const std::string plain = EpisodeLine().setting("1").ageGroup("2").phase("1").mhls("1").text() + "\n";
  const std::string odd =
      EpisodeLine().setting("x").ageGroup("2").phase("1").mhls("1").honos("1").lsp16Item(3, "7").text() + "\n";
  constexpr std::size_t kRecords = 70001;
  std::string content;
  std::uint64_t odds = 0;
  for (std::size_t r = 0; r < kRecords; ++r) {
    const bool isOdd = r == 0 || r + 1 == kRecords || r % 9973 == 0;
    content += isOdd ? odd : plain;
    odds += isOdd ? 1 : 0;
  }
  const RunSummary s = summaryOf(content);
  EXPECT_EQ(s.records, kRecords);
  EXPECT_EQ(s.codedFields[0].invalid, odds);
  EXPECT_EQ(s.codedFields[0].valid, (Codes{{"1", kRecords - odds}, {"3", 0}}));
  EXPECT_EQ(s.instruments[1].rated, odds);
  EXPECT_EQ(s.instruments[1].complete, odds);
  EXPECT_EQ(s.instruments[3].rated, odds);
  EXPECT_EQ(s.instruments[3].invalid, odds);
  EXPECT_EQ(s.instruments[0].rated, 0u);
  // The rows marked invalid are the odd ones: their texts are read again, every one.
  ASSERT_EQ(s.codedFields[0].topInvalid.size(), 1u);
  EXPECT_EQ(s.codedFields[0].topInvalid[0].count, odds);
  EXPECT_EQ(s.codedFields[0].topInvalid[0].firstLine, 1u);
  ASSERT_EQ(s.instruments[3].topInvalid.size(), 1u);
  EXPECT_EQ(s.instruments[3].topInvalid[0].count, odds);
  EXPECT_TRUE(s.invalidTextsComplete);
}

TEST(RunSummary, InvalidTextsAreRankedAndCountedOnTheirFirstLine) {
  // Phase texts: "7" three times, "x" twice (first on line 3, after a record of two lines),
  // "05" once.
  std::string content;
  const auto record = [](const std::string& phase) {
    return test::EpisodeLine().setting("1").ageGroup("2").phase(phase).text();
  };
  content += test::EpisodeLine().id("\"two\nlines\"").phase("7").text() + "\n";  // lines 1 and 2
  content += record("x") + "\r\n\r\n" + record("7") + "\r\n" + record("05") + "\r\n" + record("x") + "\n" + record("7") + "\n";
  const RunSummary s = summaryOf(content, 64);
  const std::vector<TextCount>& top = s.codedFields[field::phase - kFirstCodedField].topInvalid;
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].text, "7");
  EXPECT_EQ(top[0].count, 3u);
  EXPECT_EQ(top[0].firstLine, 1u);
  EXPECT_EQ(top[1].text, "x");
  EXPECT_EQ(top[1].count, 2u);
  EXPECT_EQ(top[1].firstLine, 3u);
  EXPECT_EQ(top[2].text, "05");
  EXPECT_EQ(top[2].firstLine, 6u);
}

TEST(RunSummary, InvalidTextsAreCountedOverEveryRecord) {
  // 1,500 phases "x" first, then plain records, then 3,000 phases "y" and items "7" and
  // "1.0" from record 100,001 on: the later texts outnumber the first.
  std::string content;
  constexpr std::size_t kRecords = 120'000;
  for (std::size_t r = 0; r < kRecords; ++r) {
    test::EpisodeLine line;
    line.setting("1").ageGroup("2").phase("1");
    if (r < 1500) line.phase("x");
    if (r >= 100'000 && r < 103'000) line.phase("y").honos("1").honosItem(3, "7").honosItem(12, "1.0");
    content += line.text() + "\n";
  }
  const RunSummary s = summaryOf(content);
  const CodedFieldSummary& phase = s.codedFields[field::phase - kFirstCodedField];
  EXPECT_EQ(phase.invalid, 4500u);
  ASSERT_EQ(phase.topInvalid.size(), 2u);
  EXPECT_EQ(phase.topInvalid[0].text, "y");
  EXPECT_EQ(phase.topInvalid[0].count, 3000u);
  EXPECT_EQ(phase.topInvalid[0].firstLine, 100'001u);
  EXPECT_EQ(phase.topInvalid[1].text, "x");
  EXPECT_EQ(phase.topInvalid[1].count, 1500u);
  const InstrumentSummary& honos = s.instruments[1];
  ASSERT_EQ(honos.topInvalid.size(), 2u);
  // Of equal counts, the text met first: both on one line, then by their texts.
  EXPECT_EQ(honos.topInvalid[0].text, "1.0");
  EXPECT_EQ(honos.topInvalid[1].text, "7");
  EXPECT_EQ(honos.topInvalid[1].count, 3000u);
  EXPECT_EQ(honos.topInvalid[1].firstLine, 100'001u);
  EXPECT_TRUE(s.invalidTextsComplete);
}

struct ShownId {
  std::string id;
  std::uint64_t count;
  std::vector<std::uint64_t> lines;
};

std::vector<ShownId> shownIds(const RunSummary& s) {
  std::vector<ShownId> shown;
  for (const RepeatedId& r : s.repeatedIds) shown.push_back({r.id, r.count, r.lines});
  return shown;
}

bool operator==(const ShownId& a, const ShownId& b) { return a.id == b.id && a.count == b.count && a.lines == b.lines; }

void PrintTo(const ShownId& r, std::ostream* out) {
  *out << "{" << r.id << ", " << r.count << ", lines";
  for (const std::uint64_t line : r.lines) *out << " " << line;
  *out << "}";
}

TEST(RunSummary, RepeatedIdsWithTheirCountsAndLines) {
  using test::sampleRecord;
  // Ids of most extracts rise; these fixtures break the rise on purpose too.
  std::string many;  // r3 r1 r7 r2 r5 r4 r6, then each again, r2 a third time
  for (const char* id : {"r3", "r1", "r7", "r2", "r5", "r4", "r6", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r2"}) {
    many += sampleRecord(id) + "\n";
  }
  std::string unordered;  // 3000 ids falling: too many breaks of the rise, so the filter finds the repeats
  for (int id = 3000; id >= 1; --id) unordered += std::to_string(id) + ",3\n";
  unordered += "2999,3\n17,3\n3000,3\n";
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t count;
    std::vector<ShownId> shown;
  };
  const Case cases[] = {
      {"none", sampleRecord("1") + "\n" + sampleRecord("3") + "\n" + sampleRecord("2") + "\n", 0, {}},
      // Lines are physical: an empty line, and a quoted id over two lines, before the repeats.
      {"one id three times",
       sampleRecord("A1") + "\n\n" + sampleRecord("\"x\ny\"") + "\r\n" + sampleRecord("A1") + "\n" +
           sampleRecord("B") + "\n" + sampleRecord("A1") + "\n",
       1,
       {{"A1", 3, {1, 5, 7}}}},
      {"first five of seven, in the order they first occur",
       many,
       7,
       {{"r3", 2, {1, 10}}, {"r1", 2, {2, 8}}, {"r7", 2, {3, 14}}, {"r2", 3, {4, 9, 15}}, {"r5", 2, {5, 12}}}},
      {"more records than lines shown",
       [] {
         std::string text;
         for (int i = 0; i < 7; ++i) text += sampleRecord("\"E 9\"") + "\n";
         return text;
       }(),
       1,
       {{"E 9", 7, {1, 2, 3, 4, 5}}}},
      {"empty ids are no ids",
       sampleRecord("") + "\n" + sampleRecord("\"\"") + "\n" + sampleRecord("") + "\n" + sampleRecord("\"\"") + "\n",
       0,
       {}},
      // Ids are values as a CSV reader gives them, however the file writes them.
      {"quoted and unquoted, one id",
       sampleRecord("E1") + "\n" + sampleRecord("\"E1\"") + "\n" + sampleRecord("\"E1 \"") + "\n" +
           sampleRecord("\"E1\"") + "\n",
       1,
       {{"E1", 3, {1, 2, 4}}}},
      {"doubled quotes and a quote in an unquoted id",
       sampleRecord("\"say \"\"hi\"\"\"") + "\n" + sampleRecord("say \"hi\"") + "\n" + sampleRecord("a\"b") + "\n" +
           sampleRecord("\"a\"\"b\"") + "\n",
       2,
       {{"say \"hi\"", 2, {1, 2}}, {"a\"b", 2, {3, 4}}}},
      {"long ids quoted and not",
       sampleRecord("\"episode-000017\"") + "\n" + sampleRecord("episode-000018") + "\n" +
           sampleRecord("episode-000017") + "\n" + sampleRecord("\"episode-000018\"") + "\n",
       2,
       {{"episode-000017", 2, {1, 3}}, {"episode-000018", 2, {2, 4}}}},
      {"long ids",
       sampleRecord("episode-000017") + "\n" + sampleRecord("episode-000018") + "\n" +
           sampleRecord("episode-000017") + "\n",
       1,
       {{"episode-000017", 2, {1, 3}}}},
      {"ids in no order", unordered, 3, {{"3000", 2, {1, 3003}}, {"2999", 2, {2, 3001}}, {"17", 2, {2984, 3002}}}},
  };
  for (const Case& c : cases) {
    for (const std::size_t blockSize : {std::size_t{0}, std::size_t{64}, std::size_t{97}}) {
      SCOPED_TRACE(std::string(c.name) + ", block size " + std::to_string(blockSize));
      const RunSummary s = summaryOf(c.content, blockSize);
      EXPECT_EQ(s.repeatedIdCount, c.count);
      EXPECT_EQ(shownIds(s), c.shown);
    }
  }
}

}  // namespace
}  // namespace qelvo
