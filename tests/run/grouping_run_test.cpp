/*
 * Runs whole groupings over files in a temporary folder and checks the grouped file, the progress
 * reports, the error and what is left in the folder. Most tests go through the fixture's run(),
 * which calls GroupingRun::perform with the shared recording sink. Failing runs must leave an
 * earlier grouped file as it was and no temporary file beside it. The test of a changed input
 * calls the reading, grouping and writing steps one by one, to alter the file in between. The last
 * test works in memory and compares one large table with the same records grouped in pieces.
 */
#include "run/grouping_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "bench/episode_generator.h"
#include "episode_file/episode_reader.h"
#include "episode_file/episode_writer.h"
#include "platform/sha256.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

// Keeps the percentages in the order they arrive. Nothing clears the list between runs and no lock
// guards it, so a test that compares it after several runs must empty it first.
class RecordingSink : public ProgressSink {
 public:
  void report(int percent) override { values.push_back(percent); }
  std::vector<int> values;
};

// Ends in 95 twice: the last report comes only once the grouped file is written, so a run that
// fails in writing gives the first 13 values.
const std::vector<int> kAllReports = {0, 10, 15, 20, 35, 45, 50, 60, 65, 70, 90, 91, 95, 95};

class GroupingRunTest : public ::testing::Test {
 protected:
  test::TempFolder folder;

  Result<GroupingResult> run(const std::string& input, const std::string& output, bool preview = false) {
    RunRequest request;
    request.inputPath = input;
    request.outputPath = output;
    request.sink = &sink;
    request.makePreview = preview;
    return GroupingRun::perform(request);
  }
  RecordingSink sink;
};

TEST_F(GroupingRunTest, ReportsFourteenPercentagesAndWritesEveryRecordInOrder) {
  // Two records of a single field, one with all 59, and a repeat of the first: short records are
  // accepted, and records with the same id must neither be merged nor sorted.
  const std::string input = folder.write("in.csv", "b\na\n" + test::numberedFields(59) + "\nb\n");
  const std::string output = folder.path("in_grouped.csv");
  const Result<GroupingResult> result = run(input, output);
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(sink.values, kAllReports);
  EXPECT_EQ(result->size(), 4u);
  EXPECT_EQ(result->qelvov11.size(), 4u);

  const std::string written = folder.read("in_grouped.csv");
  std::istringstream lines(written);
  std::string line;
  std::vector<std::string> firstFields;
  while (std::getline(lines, line)) firstFields.push_back(line.substr(0, line.find(',')));
  EXPECT_EQ(firstFields, (std::vector<std::string>{"b", "a", "f1", "b"}));
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.csv", "in_grouped.csv"}));  // no temporary file left
}

TEST_F(GroupingRunTest, EmptyInputGivesEmptyFileAfterEveryStage) {
  const std::string input = folder.write("empty.csv", "");
  const Result<GroupingResult> result = run(input, folder.path("empty_grouped.csv"), true);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(sink.values, kAllReports);
  EXPECT_EQ(result->size(), 0u);
  EXPECT_TRUE(result->preview.empty());
  // Existence is checked on its own, because expecting no bytes says little about whether a file
  // was made at all.
  EXPECT_TRUE(fs::exists(folder.path("empty_grouped.csv")));
  EXPECT_EQ(folder.read("empty_grouped.csv"), "");
}

TEST_F(GroupingRunTest, MissingInputReportsZeroOnlyAndWritesNothing) {
  const Result<GroupingResult> result = run(folder.path("absent.csv"), folder.path("absent_grouped.csv"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().file, folder.path("absent.csv"));
  EXPECT_EQ(sink.values, std::vector<int>{0});
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(GroupingRunTest, RejectedInputLeavesExistingGroupedFileUntouched) {
  // The first record is good and the second has 60 fields, one more than the 59 a record may have.
  // One such record rejects the whole input, during reading, so no report follows the 0.
  const std::string input = folder.write("in.csv", "ok\n" + test::numberedFields(60) + "\n");
  folder.write("in_grouped.csv", "previous result\n");
  const Result<GroupingResult> result = run(input, folder.path("in_grouped.csv"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().line, 2u);
  EXPECT_EQ(sink.values, std::vector<int>{0});
  EXPECT_EQ(folder.read("in_grouped.csv"), "previous result\n");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.csv", "in_grouped.csv"}));
}

TEST_F(GroupingRunTest, OutputFolderThatCannotHoldTheFile) {
  const std::string input = folder.write("in.csv", "a\n");
  folder.write("not-a-folder", "x");
  struct Case {
    std::string output;
    const char* reasonPart;
  };
  const Case cases[] = {
      {folder.path("missing") + "/in_grouped.csv", "does not exist"},
      {folder.path("not-a-folder") + "/in_grouped.csv", "is a file, not a folder"},
  };
  for (const Case& c : cases) {
    // The sink is shared by both cases; without this the second would be compared with the reports
    // of two runs.
    sink.values.clear();
    const Result<GroupingResult> result = run(input, c.output);
    ASSERT_FALSE(result.ok()) << c.output;
    // The error names the output, not the input: reading and grouping went through, and the
    // folder's fault shows only when the file is to be written.
    EXPECT_EQ(result.error().file, c.output);
    EXPECT_NE(result.error().reason.find(c.reasonPart), std::string::npos) << result.error().reason;
    EXPECT_EQ(sink.values, std::vector<int>(kAllReports.begin(), kAllReports.end() - 1));  // no report after writing
  }
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.csv", "not-a-folder"}));
}

#ifndef _WIN32
TEST_F(GroupingRunTest, UnwritableFolderKeepsExistingGroupedFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; the fault tests use a read-only mount";
  const std::string input = folder.write("in.csv", "a\n");
  const std::string output = folder.write("out/in_grouped.csv", "previous result\n");
  ASSERT_EQ(::chmod(folder.path("out").c_str(), 0555), 0);
  // The mode is put back before any check, since a failing ASSERT_ returns at once and would leave
  // a folder whose file cannot be removed.
  const Result<GroupingResult> result = run(input, output);
  ::chmod(folder.path("out").c_str(), 0755);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().reason.find("choose a folder you may write to"), std::string::npos);
  EXPECT_EQ(folder.read("out/in_grouped.csv"), "previous result\n");
  EXPECT_EQ(folder.entries("out"), std::vector<std::string>{"in_grouped.csv"});
}
#endif

TEST_F(GroupingRunTest, SecondRunReplacesTheGroupedFile) {
  const std::string input = folder.write("in.csv", "first\n");
  ASSERT_TRUE(run(input, folder.path("in_grouped.csv")).ok());
  folder.write("in.csv", "second\n");
  ASSERT_TRUE(run(input, folder.path("in_grouped.csv")).ok());
  EXPECT_EQ(folder.read("in_grouped.csv").substr(0, 7), "second,");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.csv", "in_grouped.csv"}));
}

TEST_F(GroupingRunTest, PreviewCopyHoldsFirstThousandRowsWithMissingAsEmpty) {
  std::string content;
  // The second field is quoted but empty and the fields after the third are absent; both must show
  // as empty text in the preview.
  for (int i = 0; i < 1500; ++i) content += "r" + std::to_string(i) + ",\"\",3\n";
  const std::string input = folder.write("in.csv", content);
  const Result<GroupingResult> result = run(input, folder.path("in_grouped.csv"), true);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->size(), 1500u);
  ASSERT_EQ(result->preview.size(), kPreviewRows);
  // With 1000 preview rows the step visits rows 0, 333, 666 and 999, so the first and the last are
  // both checked. Columns 0 to 58 are the record's fields and column 59 is its class code.
  for (std::size_t i = 0; i < kPreviewRows; i += 333) {
    const PreviewRow& row = result->preview[i];
    EXPECT_EQ(row[0], "r" + std::to_string(i));
    EXPECT_EQ(row[1], "");
    EXPECT_EQ(row[2], "3");
    EXPECT_EQ(row[58], "");
    EXPECT_EQ(row[59], std::string(result->qelvov11[i].view()));
  }
}

TEST_F(GroupingRunTest, StopRequestEndsBetweenStagesWithoutWriting) {
  const std::string input = folder.write("in.csv", "a\n");
  std::stop_source stop;
  stop.request_stop();
  RunRequest request;
  request.inputPath = input;
  request.outputPath = folder.path("in_grouped.csv");
  request.sink = &sink;
  request.stop = stop.get_token();
  const Result<GroupingResult> result = GroupingRun::perform(request);
  ASSERT_FALSE(result.ok());
  // Stop was requested before the run began, yet the file is still read and 10 reported: the
  // request is acted on between stages, not within the reading.
  EXPECT_EQ(sink.values, (std::vector<int>{0, 10}));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.csv"});
}

// The file is read again to be written: a change made by another program meanwhile must fail
// the run instead of putting bytes that were never grouped into the grouped file.
TEST_F(GroupingRunTest, FileChangedAfterReadingIsNotWritten) {
  std::string records;
  for (int i = 0; i < 40; ++i) {
    records += test::EpisodeLine::blank().id("id" + std::to_string(i)).setting("3").text() + "\n";
  }
  struct Case {
    const char* name;
    std::string changed;
  };
  std::string oneByte = records;
  oneByte[records.size() / 2 + 1] = '7';  // same size, one field's text changed
  const Case cases[] = {
      {"oneByteChanged", oneByte},
      {"recordAppended", records + "id40\n"},
      {"cutShort", records.substr(0, records.size() / 2)},
      {"emptied", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards the case itself: if the byte replaced above already was a '7', nothing would have
    // changed and the test would prove nothing.
    ASSERT_NE(c.changed, records);
    const std::string input = folder.write("in.csv", records);
    const std::string output = folder.write("in_grouped.csv", "previous result\n");
    // Small blocks: the change lies blocks away from where the reading ends.
    Result<EpisodeFile> file = readEpisodeFile(input, 256);
    ASSERT_TRUE(file.ok()) << file.error().message();
    RunRequest request;
    request.inputPath = input;
    request.outputPath = output;
    // Grouping is called apart from writing, because perform() does both in one call and leaves no
    // moment to change the file.
    Result<GroupingResult> grouped = GroupingRun::group(std::move(file.value()), request);
    ASSERT_TRUE(grouped.ok()) << grouped.error().message();

    folder.write("in.csv", c.changed);
    // The records passed in still rely on the input file, which is read again here. Even an
    // appended record must fail the write, though the 40 grouped ones are unchanged, and the error
    // names the input rather than the output.
    const std::optional<RunError> failure = writeGroupedFile(grouped->records, grouped->qelvov11, output);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, input);
    EXPECT_NE(failure->reason.find("changed"), std::string::npos) << failure->message();
    EXPECT_EQ(folder.read("in_grouped.csv"), "previous result\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.csv", "in_grouped.csv"}));
  }
}


// Hashes the bytes in one piece on the calling thread, as the yardstick for the digests the run
// takes block by block.
std::string sha256Of(const std::string& bytes) {
  platform::Sha256 sha;
  sha.update(bytes.data(), bytes.size());
  return platform::hexText(sha.finish().value());
}

// The digests are taken on other threads from the blocks the run reads and writes: files of
// one block, of many blocks of the reader and the writer, with a byte-order mark and CR LF,
// and of no byte must each give the digest of their bytes as they are on the disk.
TEST_F(GroupingRunTest, FileDigestsAreThoseOfTheFilesAsReadAndWritten) {
  const std::string many = bench::generateEpisodes(40000, {.seed = 5});  // about 3.7 MB
  std::string crlf = "\xEF\xBB\xBF";
  // Each LF becomes CR LF behind the byte-order mark, so a digest taken after either was stripped
  // would differ. The cut at 600000 bytes may fall within a record.
  for (const char c : many.substr(0, 600000)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* name;
    std::string content;
  };
  for (const Case& c : {Case{"one.csv", test::numberedFields(59) + "\n"}, Case{"many.csv", many},
                        Case{"bom crlf.csv", crlf}, Case{"empty.csv", ""}}) {
    const std::string input = folder.write(c.name, c.content);
    const std::string output = folder.path(std::string("grouped ") + c.name);
    RunRequest request;
    request.inputPath = input;
    request.outputPath = output;
    request.fileDigests = true;
    const Result<GroupingResult> result = GroupingRun::perform(request);
    ASSERT_TRUE(result.ok()) << result.error().message();
    ASSERT_TRUE(result->input && result->grouped) << c.name;
    const std::string written = folder.read(std::string("grouped ") + c.name);
    EXPECT_EQ(result->input->sha256, sha256Of(c.content)) << c.name;
    EXPECT_EQ(result->input->bytes, c.content.size()) << c.name;
    EXPECT_EQ(result->grouped->sha256, sha256Of(written)) << c.name;
    EXPECT_EQ(result->grouped->bytes, written.size()) << c.name;
    // Compared as absolute, normalised paths, so the result must not depend on how the request
    // spelled them.
    EXPECT_EQ(fs::path(result->input->path), fs::absolute(folder.fsPath(c.name)).lexically_normal()) << c.name;
    EXPECT_EQ(fs::path(result->grouped->path), fs::absolute(fs::path(output)).lexically_normal()) << c.name;
    EXPECT_EQ(result->grouped->modified.size(), 20u) << result->grouped->modified;
  }
  // A plain run takes no digest.
  const Result<GroupingResult> plain = run(folder.path("many.csv"), folder.path("plain.csv"));
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->input || plain->grouped);
}

TEST(GroupingRunMemory, LargeTableGivesTheCodesOfItsSmallPieces) {
  // In a large table, columns that no later stage reads lend their memory to the next
  // ones; a table of a few thousand rows gives every column memory of its own. Enough
  // rows for every lending in a run must still give each record the code it gets alone.
  constexpr std::size_t kRecords = 540'000;  // one byte a row above the smallest lent block
  // Makes pieces of 540000 / 60 = 9000 records, small enough to give each column its own memory.
  // Record 8999 falls in piece 0, record 9000 in piece 1 and record 539999 in piece 59, so the
  // pieces joined in order are the whole text.
  constexpr std::size_t kPieces = 60;
  bench::EpisodeGenerator generator({.seed = 11});
  std::string whole;
  std::vector<std::string> pieces(kPieces);
  for (std::size_t r = 0; r < kRecords; ++r) {
    std::string line;
    generator.appendRecord(line);
    whole += line;
    pieces[r * kPieces / kRecords] += line;
  }
  const auto codesOf = [](const std::string& content) {
    Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv");
    EXPECT_TRUE(file.ok());
    std::vector<std::string> codes;
    // A failure gives an empty list, which the size check on the large table or the final count of
    // the pieces then catches.
    if (!file) return codes;
    const Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), RunRequest{});
    EXPECT_TRUE(result.ok());
    if (!result) return codes;
    for (const ClassCode& code : result->qelvov11) codes.emplace_back(code.view());
    return codes;
  };
  const std::vector<std::string> large = codesOf(whole);
  ASSERT_EQ(large.size(), kRecords);
  std::size_t r = 0;
  for (const std::string& piece : pieces) {
    for (const std::string& code : codesOf(piece)) {
      // Stops before large[r] is read past its end, should the pieces give more codes than the
      // whole.
      ASSERT_LT(r, kRecords);
      ASSERT_EQ(large[r], code) << "record " << r;
      ++r;
    }
  }
  // The loop compares only the codes the pieces gave; this shows that none of the records was left
  // out.
  EXPECT_EQ(r, kRecords);
}

}  // namespace
}  // namespace qelvo
