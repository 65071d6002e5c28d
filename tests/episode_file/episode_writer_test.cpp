/*
 * Checks the grouped output of parsed CSV records from three sides: exact bytes for small inputs,
 * field texts read back by a separate splitter, and a file on disk compared with the same lines
 * built in memory. Input goes through parseEpisodeFile, then its records and one code per record
 * go to appendGroupedLines or writeGroupedFile. The file test takes the in-memory lines as its
 * reference, so it relies on the other tests to pin what those lines hold.
 */
#include "episode_file/episode_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "episode_file/episode_reader.h"
#include "fuzz/reference_reader.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

/// The grouped bytes of `input`, every record given the code `code`.
std::string grouped(const std::string& input, const char* code = "999Z") {
  const Result<EpisodeFile> file = parseEpisodeFile(input, "in.csv");
  EXPECT_TRUE(file.ok()) << (file.ok() ? "" : file.error().message());
  const std::vector<ClassCode> codes(file->records.size(), ClassCode(code));
  std::string out;
  const std::optional<RunError> failure = appendGroupedLines(file->records, codes, out);
  EXPECT_FALSE(failure) << failure->message();
  return out;
}

// A line holds 59 fields before the code, thus 58 commas: "x,1" brings one itself and needs 57
// more.
std::string commas(std::size_t n) { return std::string(n, ','); }

TEST(Writer, LinesAsReadPlusCode) {
  const std::string full = test::numberedFields(59);
  const std::string oddTexts = test::EpisodeLine::blank().id(" 007 ").setting("3").assessmentonly("NA").text();
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // A rebuilt field keeps quotes only if it holds a comma, a quote or a line break. The break
  // after the first record sets the one for the whole output, with a lone CR giving LF, and a last
  // record without a break gets one too.
  const Case cases[] = {
      {"verbatim", full + "\n", full + ",999Z\n"},
      {"verbatimKeepsBlanksAndOddTexts", oddTexts + "\n", oddTexts + ",999Z\n"},
      {"shortRecordGetsEmptyFields", "x,1\n", "x,1" + commas(57) + ",999Z\n"},
      {"emptyRecordOfCommas", ",,\n", commas(58) + ",999Z\n"},
      {"quotedCommaStaysQuoted", "\"a,b\",1\n", "\"a,b\",1" + commas(57) + ",999Z\n"},
      {"quotesDroppedWhereNotNeeded", "\"abc\",\"1\"\n", "abc,1" + commas(57) + ",999Z\n"},
      {"quotedEmptyIsMissing", "\"\",1\n", ",1" + commas(57) + ",999Z\n"},
      {"quoteInUnquotedFieldGetsQuoted", "ab\"c\n", "\"ab\"\"c\"" + commas(58) + ",999Z\n"},
      {"doubledQuotesKept", "\"say \"\"hi\"\"\"\n", "\"say \"\"hi\"\"\"" + commas(58) + ",999Z\n"},
      {"lineBreakInsideQuotesKeptAsRead", "\"x\r\ny\",1\n", "\"x\r\ny\",1" + commas(57) + ",999Z\n"},
      {"onlyNeededQuotesKept", "\"a,b\",\"c\",\"d\"\"\"\n", "\"a,b\",c,\"d\"\"\"" + commas(56) + ",999Z\n"},
      {"quotedLastFieldThenEmpty", "x,\"a,b\",\n", "x,\"a,b\"," + commas(56) + ",999Z\n"},
      {"fullRecordWithQuotedId", "\"a,b\"" + full.substr(full.find(',')) + "\n",
       "\"a,b\"" + full.substr(full.find(',')) + ",999Z\n"},
      {"fullRecordWithNeedlessQuotes", "\"ab\"" + full.substr(full.find(',')) + "\n",
       "ab" + full.substr(full.find(',')) + ",999Z\n"},
      {"crlfInputGivesCrlf", "a\r\nb\n", "a" + commas(58) + ",999Z\r\nb" + commas(58) + ",999Z\r\n"},
      {"loneCrInputGivesLf", "a\rb", "a" + commas(58) + ",999Z\nb" + commas(58) + ",999Z\n"},
      {"byteOrderMarkKept", "\xEF\xBB\xBF" + full + "\n", "\xEF\xBB\xBF" + full + ",999Z\n"},
      {"emptyInputEmptyOutput", "", ""},
      {"byteOrderMarkOnly", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
  };
  for (const Case& c : cases) EXPECT_EQ(grouped(c.input), c.expected) << c.name;
}

// The comma before the code is written even when the code is empty, so the line still has 60
// fields.
TEST(Writer, EmptyCodeLeavesAnEmptyLastField) {
  EXPECT_EQ(grouped("x\n", ""), "x" + commas(58) + ",\n");
}

TEST(Writer, GroupedFileReadsBackAsTheSameTextsPlusCode) {
  // The first record ends in LF and the second in CR LF, so the output is split at LF below. The
  // last record starts with two bytes that are not valid UTF-8.
  const std::string input = "\"a,b\",\"x\"\"y\",\"multi\nline\",,\"\"\n" + test::numberedFields(59) +
                            "\r\n  ,\"\",NA\n\xff\xfe,\"\r\",z\"q\n";
  const Result<EpisodeFile> original = parseEpisodeFile(input, "in.csv");
  ASSERT_TRUE(original.ok());
  std::vector<std::vector<std::string>> rows;
  std::string problem;
  ASSERT_TRUE(fuzz::splitGroupedLines(grouped(input, "1121A"), "\n", rows, problem)) << problem;
  ASSERT_EQ(rows.size(), original->records.size());
  std::string scratch;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Result<StoredRecord> record = original->records.record(r);
    ASSERT_TRUE(record) << record.error().message();
    const RecordFields expected = record->fields(scratch);
    // A wrong count must stop the test here, because the loop below indexes up to kFieldCount.
    ASSERT_EQ(rows[r].size(), kFieldCount + 1) << "record " << r;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      // A field without a value leaves nothing between its commas, so it reads back as an empty
      // text.
      EXPECT_EQ(rows[r][f], expected[f].value_or("")) << "record " << r << " field " << f;
    }
    EXPECT_EQ(rows[r][kFieldCount], "1121A");
  }
}


TEST(Writer, FileHoldsTheSameBytesAsTheLinesInMemory) {
  // The file is written through a block of its own, flushed as it fills and grown for a
  // line longer than itself: verbatim and rebuilt lines, codes of four and five characters.
  std::string input = "\xEF\xBB\xBF";
  for (int r = 0; r < 40'000; ++r) {
    // Records 3, 10, 17 and so on have only three fields and must be filled up, so they cannot be
    // copied as read.
    input += r % 7 == 3 ? "\"a,b\",\"x\"\"y\",2\r\n"
                        : test::EpisodeLine::blank().id(std::to_string(r)).setting("3").text() + "\r\n";
    // This adds a record instead of replacing one, so the table holds 40,001 and the codes are
    // counted from it.
    if (r == 20'000) input += "\"" + std::string(5 << 20, 'q') + "\",1\r\n";
  }
  const Result<EpisodeFile> file = parseEpisodeFile(input, "in.csv");
  ASSERT_TRUE(file.ok());
  std::vector<ClassCode> codes;
  for (std::size_t r = 0; r < file->records.size(); ++r) codes.emplace_back(r % 3 == 0 ? "1121A" : "212Z");
  std::string inMemory;
  ASSERT_FALSE(appendGroupedLines(file->records, codes, inMemory));

  const test::TempFolder folder;
  ASSERT_FALSE(writeGroupedFile(file->records, codes, folder.path("in_grouped.csv")));
  const std::string written = folder.read("in_grouped.csv");
  ASSERT_EQ(written.size(), inMemory.size());
  // Compared as a bool, because EXPECT_EQ would print both strings of several megabytes on a
  // mismatch.
  EXPECT_TRUE(written == inMemory);
  // The bound is 7,340,032 bytes: the long line gives 5,242,880 and the other 40,000 lines, with
  // at least 59 commas each, over 2,360,000.
  EXPECT_GT(written.size(), std::size_t{7} << 20);  // the long line and several blocks
}

}  // namespace
}  // namespace qelvo
