#include "episode_file/episode_reader.h"
#include "episode_file/id_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

using Fields = std::vector<std::optional<std::string>>;  // leading fields; the rest must be missing

struct ReadCase {
  const char* name;
  std::string input;
  std::vector<Fields> records;
};

class ReaderCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderCases, ReadsRecordsAsTheirTexts) {
  const ReadCase& c = GetParam();
  const Result<EpisodeFile> file = parseEpisodeFile(c.input, "in.csv");
  ASSERT_TRUE(file.ok()) << file.error().message();
  const EpisodeTable& table = file->records;
  ASSERT_EQ(table.size(), c.records.size());
  std::string scratch;
  for (std::size_t r = 0; r < c.records.size(); ++r) {
    const Result<StoredRecord> record = table.record(r);
    ASSERT_TRUE(record) << record.error().message();
    const RecordFields fields = record->fields(scratch);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      const std::optional<std::string> expected = f < c.records[r].size() ? c.records[r][f] : std::nullopt;
      const std::optional<std::string> actual =
          fields[f] ? std::optional<std::string>(std::string(*fields[f])) : std::nullopt;
      EXPECT_EQ(actual, expected) << "record " << r << " field " << f;
    }
  }
}

const std::string kFull = test::numberedFields(59);

INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderCases,
    ::testing::Values(
        ReadCase{"QuotedComma", "\"a,b\",1\n", {{"a,b", "1"}}},
        ReadCase{"QuotedLineBreaks", "\"x\ny\",2\n\"p\r\nq\",3\n", {{"x\ny", "2"}, {"p\r\nq", "3"}}},
        ReadCase{"DoubledQuotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{"say \"hi\"", "\""}}},
        ReadCase{"QuotedEmptyIsMissing", "\"\",x\n", {{std::nullopt, "x"}}},
        ReadCase{"ShortRecordLacksTheRest", "7,1\n", {{"7", "1"}}},
        ReadCase{"TrailingCommaGivesMissingField", "7,1,\n", {{"7", "1", std::nullopt}}},
        ReadCase{"ByteOrderMarkIsNotText", "\xEF\xBB\xBF" "5,1\n", {{"5", "1"}}},
        ReadCase{"CrLf", "a\r\nb\r\n", {{"a"}, {"b"}}},
        ReadCase{"LoneCr", "a\rb\r", {{"a"}, {"b"}}},
        ReadCase{"MixedBreaks", "a\nb\r\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        ReadCase{"EmptyLinesSkipped", "\n\na\n\n\r\n\rb\n\n", {{"a"}, {"b"}}},
        ReadCase{"OnlyCommasIsARecord", ",,,\n", {{}}},
        ReadCase{"OnlyBlanksIsARecord", "   \n", {{"   "}}},
        ReadCase{"OnlyQuotesIsARecord", "\"\"\n", {{}}},
        ReadCase{"QuoteInsideUnquotedFieldIsText", "ab\"c,1\"\"\n", {{"ab\"c", "1\"\""}}},
        ReadCase{"TextsStayTexts", "NA,null,nan, 1,01,1.0\n", {{"NA", "null", "nan", " 1", "01", "1.0"}}},
        ReadCase{"NoFinalLineBreak", "a,b", {{"a", "b"}}},
        ReadCase{"HeaderLineIsARecord", "id,setting,assessmentonly\n1,3,2\n",
                 {{"id", "setting", "assessmentonly"}, {"1", "3", "2"}}},
        ReadCase{"FullRecord", kFull + "\n",
                 {[] {
                   Fields all;
                   for (int i = 1; i <= 59; ++i) all.emplace_back("f" + std::to_string(i));
                   return all;
                 }()}},
        ReadCase{"EmptyFile", "", {}},
        ReadCase{"OnlyLineBreaks", "\r\n\n\r", {}}),
    [](const ::testing::TestParamInfo<ReadCase>& test) { return std::string(test.param.name); });

struct RejectCase {
  const char* name;
  std::string input;
  std::uint64_t line;
  const char* reasonPart;
};

class ReaderRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(ReaderRejects, NamesFileLineAndReason) {
  const RejectCase& c = GetParam();
  const Result<EpisodeFile> file = parseEpisodeFile(c.input, "in.csv");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().file, "in.csv");
  EXPECT_EQ(file.error().line, c.line);
  EXPECT_NE(file.error().reason.find(c.reasonPart), std::string::npos) << file.error().reason;
  EXPECT_NE(file.error().message().find("in.csv: line " + std::to_string(c.line) + ": "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderRejects,
    ::testing::Values(
        RejectCase{"SixtyFields", "a\nb\n" + test::numberedFields(60) + "\n", 3, "60 fields"},
        RejectCase{"SixtyFieldsAfterQuotedLineBreak", "\"x\ny\"\n" + test::numberedFields(61), 3, "61 fields"},
        RejectCase{"SixtyFieldsAfterEmptyAndCrLines", "a\r\n\r\nb\rc\n" + test::numberedFields(60), 5, "60 fields"},
        RejectCase{"UnterminatedQuote", "a\n\"b,c\nd\n", 2, "no closing double quote"},
        RejectCase{"UnterminatedQuoteLaterInRecord", "a\nb,c\n\nx,\"y\n", 4, "no closing double quote"},
        RejectCase{"TextAfterClosingQuote", "\"a\"b,c\n", 1, "text follows the closing double quote"},
        RejectCase{"TextAfterClosingQuoteOnLaterLine", "ok\n\"a\nb\"c\n", 3, "text follows the closing double quote"},
        // A spreadsheet's export with ";" or tabs between fields: the quotes are not the fault.
        RejectCase{"SemicolonsAndAQuotedId", "1001;3;2\n\"1002\";3;2\n", 2,
                   "the file is separated by semicolons, not commas"},
        RejectCase{"SemicolonsAndAnUnclosedQuote", "1001;3\r\n\"1002;3\r\n", 2, "separated by semicolons"},
        RejectCase{"TabsAndAQuotedId", "\"1001\"\t3\t2\n", 1, "separated by tabs, not commas"},
        RejectCase{"SemicolonsAdviseCommas", "\"1001\";3\n", 1, "save the extract as CSV with commas"},
        // The line of the fault is the one named, and the one whose separators count.
        RejectCase{"SemicolonsAfterAQuotedLineBreak", "\"a,\nb\"c;d\n", 2, "separated by semicolons"},
        RejectCase{"SemicolonsBesideACommaAreText", "\"a\"b;c,d\n", 1, "text follows the closing double quote"}),
    [](const ::testing::TestParamInfo<RejectCase>& test) { return std::string(test.param.name); });

struct SixtiethFieldCase {
  const char* name;
  std::string input;
  bool looksGrouped;
};

class ReaderSixtiethField : public ::testing::TestWithParam<SixtiethFieldCase> {};

// A grouped file given as input has the class code as its 60th field: the refusal says so,
// and only then.
TEST_P(ReaderSixtiethField, SaysWhenTheFileLooksGrouped) {
  const SixtiethFieldCase& c = GetParam();
  // Whole, and in blocks much shorter than the record, which is then scanned again once whole.
  for (const std::size_t blockSize : {std::size_t{0}, EpisodeSource::kMinBlockSize}) {
    const Result<EpisodeFile> file = parseEpisodeFile(c.input, "in.csv", blockSize);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().line, 2u);
    const std::string& reason = file.error().reason;
    EXPECT_NE(reason.find("fields, but an episode record has at most 59; "), std::string::npos) << reason;
    EXPECT_EQ(reason.find("looks like a grouped file: group the original extract instead") != std::string::npos,
              c.looksGrouped)
        << "block size " << blockSize << ": " << reason;
    EXPECT_EQ(reason.find("remove the extra fields") == std::string::npos, c.looksGrouped) << reason;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderSixtiethField,
    ::testing::Values(
        SixtiethFieldCase{"PlainRecord", "x,999Z\n" + kFull + ",222B1\n", true},
        SixtiethFieldCase{"CrLfLines", "x,999Z\r\n" + kFull + ",1121A\r\n", true},
        SixtiethFieldCase{"NoFinalLineBreak", "x,999Z\n" + kFull + ",999Z", true},
        SixtiethFieldCase{"CodeInQuotes", "x\n" + kFull + ",\"243B\"\n", true},
        SixtiethFieldCase{"QuotedFieldsBefore", "x\n\"a,\"\"b\"\"\"," + test::numberedFields(58) + ",101Z\n", true},
        SixtiethFieldCase{"MoreFieldsAfterTheCode", "x\n" + kFull + ",212B2,extra\n", true},
        SixtiethFieldCase{"NotACode", "x\n" + kFull + ",x\n", false},
        SixtiethFieldCase{"NoSuchDigit", "x\n" + kFull + ",222B3\n", false},
        SixtiethFieldCase{"LowerCase", "x\n" + kFull + ",999z\n", false},
        SixtiethFieldCase{"Padded", "x\n" + kFull + ", 999Z\n", false},
        SixtiethFieldCase{"Empty", "x\n" + kFull + ",\n", false},
        SixtiethFieldCase{"CodeOneFieldLate", "x\n" + kFull + ",x,999Z\n", false},
        SixtiethFieldCase{"QuotedCodeWithTail", "x\n" + kFull + ",\"999Z\"\"\"\n", false}),
    [](const ::testing::TestParamInfo<SixtiethFieldCase>& test) { return std::string(test.param.name); });

TEST(Reader, KeepsByteOrderMarkAndFirstLineBreak) {
  struct Case {
    std::string input;
    bool bom;
    std::string lineBreak;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF" "a\r\nb\n", true, "\r\n"},
      {"a\nb\r\n", false, "\n"},
      {"a\rb\r\n", false, "\n"},
      {"\"x\r\ny\"\nb\r\n", false, "\n"},  // the break inside quotes does not count
      {"a", false, "\n"},
  };
  for (const Case& c : cases) {
    const Result<EpisodeFile> file = parseEpisodeFile(c.input, "in.csv");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->records.hasByteOrderMark(), c.bom) << c.input;
    EXPECT_EQ(file->records.lineBreak(), c.lineBreak) << c.input;
  }
}

TEST(Reader, VerbatimOnlyForFiftyNineFieldsWithoutQuotes) {
  const std::string input = test::numberedFields(59) + "\n" + test::numberedFields(58) + "\n\"q\"," +
                            test::numberedFields(58) + "\nx\"y," + test::numberedFields(58) + "\n";
  const Result<EpisodeFile> file = parseEpisodeFile(input, "in.csv");
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(file->records.size(), 4u);
  EXPECT_TRUE(file->records.record(0)->isVerbatim());
  EXPECT_EQ(file->records.record(0)->bytes(), test::numberedFields(59));
  EXPECT_FALSE(file->records.record(1)->isVerbatim());
  EXPECT_FALSE(file->records.record(2)->isVerbatim());
  EXPECT_FALSE(file->records.record(3)->isVerbatim());
}

TEST(Reader, ManyShortRecordsAfterLongOnesOutgrowTheFirstEstimate) {
  // Room for the records is judged from the first block: a file that starts with long
  // records and goes on with short ones holds many more than that, and every one must keep
  // its codes when the columns grow.
  std::string input;
  for (int i = 0; i < 4; ++i) input += "long" + std::string(300, 'z') + ",1\n";
  constexpr std::size_t kShort = 6000;
  for (std::size_t i = 0; i < kShort; ++i) input += "s," + std::to_string(i % 10) + ",," + std::to_string(9 - i % 10) + "\n";
  const Result<EpisodeFile> file = parseEpisodeFile(input, "in.csv", 1024);
  ASSERT_TRUE(file.ok()) << file.error().message();
  ASSERT_EQ(file->records.size(), 4 + kShort);
  const CodeColumns& codes = file->codes;
  ASSERT_EQ(codes.rows(), 4 + kShort);
  ASSERT_GT(codes.capacity(), 4 + kShort - 1);
  for (std::size_t r = 0; r < 4; ++r) EXPECT_EQ(codes.code(1, r), '1') << r;
  for (std::size_t i = 0; i < kShort; ++i) {
    ASSERT_EQ(codes.code(1, 4 + i), static_cast<char>('0' + i % 10)) << i;
    ASSERT_EQ(codes.code(2, 4 + i), 0) << i;
    ASSERT_EQ(codes.code(3, 4 + i), static_cast<char>('9' - i % 10)) << i;
  }
  // The id keys grow with the columns and keep theirs too.
  ASSERT_EQ(file->idKeys.size(), 4 + kShort);
  for (std::size_t r = 0; r < 4; ++r) EXPECT_EQ(file->idKeys[r], idKey("long" + std::string(300, 'z'))) << r;
  for (std::size_t i = 0; i < kShort; ++i) ASSERT_EQ(file->idKeys[4 + i], idKey("s")) << i;
}

TEST(Reader, MissingFileAndFolderAreRefused) {
  const Result<EpisodeFile> missing = readEpisodeFile("/nonexistent-folder/none.csv");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().file, "/nonexistent-folder/none.csv");
  EXPECT_NE(missing.error().reason.find("does not exist"), std::string::npos);

  const Result<EpisodeFile> folder = readEpisodeFile(QELVO_TEST_DATA_DIR);
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().reason.find("folder"), std::string::npos);
}

}  // namespace
}  // namespace qelvo

namespace qelvo {
namespace {

/// Restores the reader's own choice of scan when a test that chose one ends.
struct ScanChoice {
  ~ScanChoice() { usePlainScan(availablePlainScans().back()); }
};

TEST(Reader, EveryScanGathersTheCodeFormOfCodedAndItemFields) {
  // setting quoted "3", assessmentonly quoted empty, ageGroup "11" (two bytes), phase
  // missing, mhls "x" (one byte, no digit), lsp16Item16 "2" at the line's end; the second
  // record is short, the third ends with an empty field.
  const std::string input =
      test::EpisodeLine::blank().id("9").setting("\"3\"").assessmentonly("\"\"").ageGroup("11").mhls("x").lsp16Item(16, "2").text() +
      "\nx,1\n" + test::EpisodeLine::blank().setting("1").text() + "\n";
  constexpr std::uint8_t kMissing = CodeColumns::kMissing;
  constexpr std::uint8_t kText = CodeColumns::kNotDigit;
  const ScanChoice restore;
  for (const PlainScan scan : availablePlainScans()) {
    usePlainScan(scan);
    const std::string where = "scan " + std::to_string(static_cast<int>(scan));
    const Result<EpisodeFile> file = parseEpisodeFile(input, "in.csv");
    ASSERT_TRUE(file.ok()) << where;
    const CodeColumns& codes = file->codes;
    ASSERT_EQ(codes.rows(), 3u);
    const std::array<std::uint8_t, 6> first{3, kMissing, kText, kMissing, kText, kMissing};  // fields 1 to 6
    for (std::size_t f = 1; f <= 6; ++f) EXPECT_EQ(codes.digit(f, 0), first[f - 1]) << where << " field " << f;
    EXPECT_EQ(codes.code(1, 0), '3') << where;
    EXPECT_EQ(codes.code(3, 0), 0) << where;
    EXPECT_EQ(codes.digit(58, 0), 2) << where;
    EXPECT_EQ(codes.digit(1, 1), 1) << where;
    for (std::size_t f = 2; f < kFieldCount; ++f) EXPECT_EQ(codes.digit(f, 1), kMissing) << where << " field " << f;
    EXPECT_EQ(codes.digit(1, 2), 1) << where;
    for (std::size_t f = 2; f < kFieldCount; ++f) EXPECT_EQ(codes.digit(f, 2), kMissing) << where << " field " << f;
  }
}

TEST(Reader, EveryScanReadsTheSameWhereverRecordsFallInTheScanBlocks) {
  // The scans work 64 bytes at a time; shifting the records across block boundaries by
  // leading empty lines must not change a field or a code, with any scan this processor runs.
  std::string digits;  // 59 one-byte fields: every field is a code
  for (std::size_t f = 0; f < kFieldCount; ++f) digits += std::string(f == 0 ? "" : ",") + static_cast<char>('0' + f % 10);
  const std::string records =
      test::EpisodeLine::blank().id("id-1").setting("3").ageGroup("2").honosItem(2, "4").lsp16Item(16, "1").text() +
      "\n" + "\"q,1\",1,\"2\",x\"y,,\"\"\n" + test::numberedFields(59) + "\r\n" +
      test::EpisodeLine::blank().setting("1").assessmentonly("12").lsp16Item(15, "3").text() + "\n" + digits + "\n" +
      "4,,5,x,6,\n" + std::string(kFieldCount - 1, ',') + "7\n";
  const ScanChoice restore;
  usePlainScan(PlainScan::kPortable);
  const Result<EpisodeFile> reference = parseEpisodeFile(records, "in.csv");
  ASSERT_TRUE(reference.ok());
  ASSERT_EQ(reference->records.size(), 7u);
  EXPECT_EQ(reference->codes.code(9, 4), '9');
  EXPECT_EQ(reference->codes.code(58, 4), '8');
  EXPECT_EQ(reference->codes.code(58, 6), '7');
  std::string scratchA;
  std::string scratchB;
  for (const PlainScan scan : availablePlainScans()) {
    usePlainScan(scan);
    for (std::size_t shift = 0; shift < 140; ++shift) {
      const std::string where = "scan " + std::to_string(static_cast<int>(scan)) + " shift " + std::to_string(shift);
      const Result<EpisodeFile> shifted = parseEpisodeFile(std::string(shift, '\n') + records, "in.csv");
      ASSERT_TRUE(shifted.ok()) << where;
      ASSERT_EQ(shifted->records.size(), reference->records.size()) << where;
      for (std::size_t r = 0; r < reference->records.size(); ++r) {
        EXPECT_EQ(shifted->records.record(r)->fields(scratchA), reference->records.record(r)->fields(scratchB))
            << where << " record " << r;
        EXPECT_EQ(shifted->records.record(r)->isVerbatim(), reference->records.record(r)->isVerbatim()) << where;
        for (std::size_t f = 1; f < kFieldCount; ++f) {
          EXPECT_EQ(shifted->codes.digit(f, r), reference->codes.digit(f, r)) << where << " record " << r << " field " << f;
        }
      }
    }
  }
}

TEST(Reader, EveryScanReadsRecordsThatFollowOneAnotherAsThePortableScanDoes) {
  // The fastest scan takes the records that follow one another across one line break of a
  // block together. Records joined in every way a file joins them (LF, CR LF, a lone CR,
  // empty lines), more of them than one such pass takes, one with a double quote among
  // plain ones, read whole and in blocks that cut records anywhere, must read as the
  // portable scan reads them: records, codes, id keys, what reading saw and the lines of
  // the invalid texts.
  const std::vector<std::string> records = {
      test::numberedFields(59), "E1,7,2,01,9,x", "E2", "E3,,,,,", "\"E4\",1,\"2\",3", "12345678901,3,0,1,1,1",
      test::EpisodeLine::blank().id("E5").setting("2").honosItem(3, "7").lsp16Item(16, "x").text(), "E6,1,1,1"};
  struct Joins {
    const char* name;
    std::vector<std::string> between;  // taken in turn
  };
  const std::vector<Joins> cases = {{"LF", {"\n"}},
                                    {"CR LF", {"\r\n"}},
                                    {"lone CR", {"\r"}},
                                    {"empty lines", {"\n\n", "\r\n\r\n", "\r\r\n"}},
                                    {"every way", {"\n", "\r\n", "\r", "\n\r", "\n\n\n"}}};
  const ScanChoice restore;
  for (const Joins& joins : cases) {
    std::string content;
    for (std::size_t i = 0; i < 50; ++i) content += records[i % records.size()] + joins.between[i % joins.between.size()];
    usePlainScan(PlainScan::kPortable);
    const Result<EpisodeFile> reference = parseEpisodeFile(content, "in.csv");
    ASSERT_TRUE(reference.ok()) << joins.name;
    ASSERT_EQ(reference->records.size(), 50u) << joins.name;
    std::string scratch;
    for (const PlainScan scan : availablePlainScans()) {
      usePlainScan(scan);
      for (const std::size_t blockSize : {std::size_t{0}, std::size_t{64}, std::size_t{100}, std::size_t{150}}) {
        const std::string where = std::string(joins.name) + ", scan " + std::to_string(static_cast<int>(scan)) +
                                  ", block " + std::to_string(blockSize);
        const Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv", blockSize);
        ASSERT_TRUE(file.ok()) << where;
        ASSERT_EQ(file->records.size(), reference->records.size()) << where;
        EXPECT_EQ(file->facts.emptyLines, reference->facts.emptyLines) << where;
        EXPECT_EQ(file->facts.shortRecords, reference->facts.shortRecords) << where;
        EXPECT_EQ(file->facts.singleFieldRecords, reference->facts.singleFieldRecords) << where;
        for (std::size_t r = 0; r < reference->records.size(); ++r) {
          EXPECT_EQ(file->records.record(r)->bytes(), reference->records.record(r)->bytes()) << where << " record " << r;
          EXPECT_EQ(file->records.record(r)->isVerbatim(), reference->records.record(r)->isVerbatim()) << where;
          EXPECT_EQ(file->idKeys[r], reference->idKeys[r]) << where << " record " << r;
          for (std::size_t f = 1; f < kFieldCount; ++f) {
            EXPECT_EQ(file->codes.digit(f, r), reference->codes.digit(f, r)) << where << " record " << r << " field " << f;
          }
        }
        for (std::size_t t = 0; t < InvalidTexts::kTallies; ++t) {
          const std::vector<InvalidTexts::Text> texts = file->invalidTexts.top(t, 10);
          const std::vector<InvalidTexts::Text> expected = reference->invalidTexts.top(t, 10);
          ASSERT_EQ(texts.size(), expected.size()) << where << " tally " << t;
          for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, expected[i].text) << where << " tally " << t;
            EXPECT_EQ(texts[i].count, expected[i].count) << where << " tally " << t << " " << texts[i].text;
            EXPECT_EQ(texts[i].firstLine, expected[i].firstLine) << where << " tally " << t << " " << texts[i].text;
          }
        }
      }
    }
  }
}

TEST(Reader, EveryScanTakesTheKeyOfEachRecordsIdValue) {
  // Ids unquoted, quoted (a comma, doubled quotes, a line break, a long one), empty, quoted
  // empty, of 7 bytes (the longest held whole), of 8, 14 and 70 bytes (hashed; 70 run past a
  // scan block), ending on a comma or on a line break, and records of one field; shifted
  // across the scan blocks and read in blocks of several sizes. Each key is its value's.
  const std::string records = "100001,1,2\n\"a,b\",1\n\"say \"\"hi\"\"\",\"x\"\n\"two\r\nlines\",3\r\n,1,2\n\"\",5\n" +
                              std::string(70, 'L') + ",1\n" + "episode-000017\n" + "x\"y,1\n1234567,2\n12345678\r\n" +
                              "\"episode-000018\",1\n\"E7\"\n7";
  const std::vector<std::string> ids = {"100001", "a,b", "say \"hi\"", "two\r\nlines", "", "",
                                        std::string(70, 'L'), "episode-000017", "x\"y", "1234567", "12345678",
                                        "episode-000018", "E7", "7"};
  const ScanChoice restore;
  for (const PlainScan scan : availablePlainScans()) {
    usePlainScan(scan);
    for (std::size_t shift = 0; shift < 70; shift += 3) {
      for (const std::size_t blockSize : {std::size_t{0}, std::size_t{64}, std::size_t{100}}) {
        const std::string where = "scan " + std::to_string(static_cast<int>(scan)) + " shift " +
                                  std::to_string(shift) + " block " + std::to_string(blockSize);
        const Result<EpisodeFile> file = parseEpisodeFile(std::string(shift, '\n') + records, "in.csv", blockSize);
        ASSERT_TRUE(file.ok()) << where;
        ASSERT_EQ(file->idKeys.size(), ids.size()) << where;
        for (std::size_t r = 0; r < ids.size(); ++r) {
          EXPECT_EQ(file->idKeys[r], idKey(ids[r])) << where << " record " << r;
          std::string scratch;
          EXPECT_EQ(idValue(file->records.record(r)->bytes(), scratch), ids[r]) << where << " record " << r;
        }
      }
    }
  }
}

TEST(Reader, EveryScanStoresEachRecordsCodesInItsOwnRow) {
  // The reader keeps the codes of up to 64 records aside and stores them in the columns
  // together. Files that end inside such a run or right at its end, whose runs straddle the
  // reader's blocks, and one whose columns outgrow the first block's estimate while it is
  // read, must each hold every record's codes in its own row: the half-byte values that the
  // record's text gives, for fields 1 to 58.
  struct Field {
    const char* text;
    std::uint8_t digit;
  };
  constexpr std::uint8_t kMissing = CodeColumns::kMissing;
  constexpr std::uint8_t kText = CodeColumns::kNotDigit;
  const std::array<Field, 15> kinds = {{{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6},
                                         {"7", 7}, {"8", 8}, {"9", 9}, {"", kMissing}, {"x", kText},
                                         {"12", kText}, {"\"5\"", 5}, {"\"\"", kMissing}}};
  struct FileCase {
    const char* name;
    std::size_t longRecords;  // first, of a long id and field 1 "1"
    std::size_t records;      // after them
    bool finalLineBreak;
  };
  const std::vector<FileCase> cases = {{"1 record", 0, 1, true},         {"63 records", 0, 63, true},
                                       {"64 records", 0, 64, false},     {"65 records", 0, 65, true},
                                       {"130 records", 0, 130, false},   {"long ones first", 4, 3000, true}};
  const ScanChoice restore;
  for (const FileCase& c : cases) {
    std::string content;
    std::vector<std::array<std::uint8_t, kFieldCount>> expected;
    for (std::size_t i = 0; i < c.longRecords; ++i) {
      content += std::string(1000, 'L') + ",1\n";
      std::array<std::uint8_t, kFieldCount> digits;
      digits.fill(kMissing);
      digits[1] = 1;
      expected.push_back(digits);
    }
    for (std::size_t i = 0; i < c.records; ++i) {
      // Every ninth record short; one field in 40 quoted.
      const std::size_t fields = i % 9 == 4 ? 1 + i * 7 % kFieldCount : kFieldCount;
      std::array<std::uint8_t, kFieldCount> digits;
      digits.fill(kMissing);
      content += "r" + std::to_string(i);
      for (std::size_t f = 1; f < fields; ++f) {
        const std::uint32_t hash = static_cast<std::uint32_t>((i * kFieldCount + f) * 2654435761u) >> 8;
        const Field& field = kinds[hash % 40 == 0 ? 13 + hash / 40 % 2 : hash % 13];
        content += std::string(",") + field.text;
        digits[f] = field.digit;
      }
      if (i + 1 < c.records || c.finalLineBreak) content += i % 5 == 0 ? "\r\n" : "\n";
      expected.push_back(digits);
    }
    for (const PlainScan scan : availablePlainScans()) {
      usePlainScan(scan);
      for (const std::size_t blockSize : {std::size_t{0}, std::size_t{64}, std::size_t{1024}}) {
        const std::string where = std::string(c.name) + ", scan " + std::to_string(static_cast<int>(scan)) +
                                  ", block " + std::to_string(blockSize);
        const Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv", blockSize);
        ASSERT_TRUE(file.ok()) << where << ": " << file.error().message();
        ASSERT_EQ(file->codes.rows(), expected.size()) << where;
        std::size_t wrong = 0;
        std::string first;
        for (std::size_t r = 0; r < expected.size(); ++r) {
          for (std::size_t f = 1; f < kFieldCount; ++f) {
            if (file->codes.digit(f, r) == expected[r][f]) continue;
            if (wrong++ == 0) {
              first = "record " + std::to_string(r) + " field " + std::to_string(f) + ": " +
                      std::to_string(file->codes.digit(f, r)) + ", not " + std::to_string(expected[r][f]);
            }
          }
        }
        EXPECT_EQ(wrong, 0u) << where << ", first " << first;
      }
    }
  }
}

// The digest is taken from the reader's own blocks while it scans them: blocks that end
// inside a quoted line break, a record that outgrows its block (the block then grows) and
// a byte-order mark must each be hashed once, in order.
TEST(ReadDigest, IsTheDigestOfEveryByteWhateverTheBlocks) {
  const std::string record = test::numberedFields(59);
  const std::string content = "\xEF\xBB\xBF" + record + "\r\n\"a\nb\",\"x\"\"y\"\r\n" + std::string(5000, 'L') +
                              record.substr(record.find(',')) + "\n\n" + record;
  platform::Sha256 sha;
  sha.update(content.data(), content.size());
  const std::string expected = platform::hexText(sha.finish().value());
  const test::TempFolder folder;
  const std::string path = folder.write("in.csv", content);
  for (const std::size_t blockSize : {std::size_t{64}, std::size_t{100}, std::size_t{4096}, std::size_t{1} << 20}) {
    const Result<EpisodeFile> file = readEpisodeFile(path, blockSize, ColumnMemory::system(), true);
    ASSERT_TRUE(file.ok()) << file.error().message();
    EXPECT_EQ(file->records.size(), 4u) << "blocks of " << blockSize;
    EXPECT_EQ(file->sha256, expected) << "blocks of " << blockSize;
    EXPECT_EQ(file->bytesHashed, content.size()) << "blocks of " << blockSize;
  }
  const Result<EpisodeFile> plain = readEpisodeFile(path);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->sha256, "");
}

}  // namespace
}  // namespace qelvo
