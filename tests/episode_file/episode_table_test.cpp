#include "episode_file/episode_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "episode_file/episode_reader.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

std::string repeated(const std::string& field, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "," + field;
  return out;
}

/// A record's exact bytes in the file and whether the writer may copy them unchanged.
struct Expected {
  std::string bytes;
  bool verbatim;
};

/// Record shapes, each made unique by its id so that a neighbour returned by mistake shows.
/// The one with line breaks inside quotes sits at index 4, so that records 64 and 256
/// (stored starts) have that shape.
const std::vector<std::function<Expected(const std::string&)>> kShapes = {
    [](const std::string& id) { return Expected{id + repeated("1", 58), true}; },
    [](const std::string& id) { return Expected{id + ",3,2", false}; },
    [](const std::string& id) { return Expected{id + repeated("long-field-text-" + id, 58), true}; },
    [](const std::string& id) { return Expected{id + "," + std::string(300, 'z'), false}; },
    [](const std::string& id) { return Expected{id + ",\"x\r\ny\",\"p\nq\rr\",\"\r\n\",\"\n\"", false}; },
    [](const std::string& id) { return Expected{"\"" + id + ",a\",1", false}; },
    [](const std::string& id) { return Expected{id + ",\"say \"\"hi\"\"\",2", false}; },
    [](const std::string& id) { return Expected{id + "x\"y" + repeated("1", 58), false}; },
    [](const std::string& id) { return Expected{id + std::string(58, ','), true}; },
    [](const std::string& id) { return Expected{id + ",\"end\"", false}; },
    [](const std::string& id) { return Expected{id + ",\"1\"" + repeated("1", 57), false}; },
    [](const std::string& id) { return Expected{"  " + id, false}; },
};

/// Line breaks as the reader counts them, one byte at a time: LF, CR LF or a lone CR.
std::uint64_t lineBreaksIn(const std::string& text) {
  std::uint64_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++breaks;
  }
  return breaks;
}

const std::vector<std::string> kBreaks = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\r\r\n\n\r", "\n\r"};

struct IndexCase {
  const char* name;
  std::size_t records;
  std::string start;  // byte-order mark and empty lines before the first record
  bool finalBreak;
  bool byteOrderMark;
  const char* lineBreak;
};

void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.name; }

class IndexCases : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexCases, RandomAndSequentialAccessGiveEveryRecordAsWritten) {
  const IndexCase& c = GetParam();
  std::vector<Expected> expected;
  std::vector<std::uint64_t> firstLines;  // the physical line where each record starts
  std::string input = c.start;
  for (std::size_t i = 0; i < c.records; ++i) {
    expected.push_back(kShapes[i % kShapes.size()]("r" + std::to_string(i)));
    firstLines.push_back(1 + lineBreaksIn(input));
    input += expected.back().bytes;
    if (i + 1 < c.records || c.finalBreak) input += kBreaks[i % kBreaks.size()];
  }
  // Whole, and in blocks that end inside records, inside quoted fields, between a CR and
  // its LF, and that a single record outgrows.
  for (const std::size_t blockSize : {std::size_t{0}, std::size_t{64}, std::size_t{100}, std::size_t{4096}}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    const Result<EpisodeFile> file = parseEpisodeFile(input, "in.csv", blockSize);
    ASSERT_TRUE(file.ok()) << file.error().message();
    const EpisodeTable& table = file->records;
    ASSERT_EQ(table.size(), c.records);
    EXPECT_EQ(table.hasByteOrderMark(), c.byteOrderMark);
    EXPECT_EQ(table.lineBreak(), c.lineBreak);

    EpisodeTable::Walk walk = table.walk();
    for (std::size_t i = 0; i < c.records; ++i) {
      const std::optional<EpisodeRecord> record = walk.next();
      ASSERT_TRUE(record) << walk.failure().message();
      EXPECT_EQ(record->bytes(), expected[i].bytes) << "next() at record " << i;
      EXPECT_EQ(record->isVerbatim(), expected[i].verbatim) << "next() at record " << i;
    }
    const std::optional<RunError> finished = walk.finish();
    EXPECT_FALSE(finished) << finished->message();
    EpisodeTable::Walk linedWalk = table.walk();
    for (std::size_t i = 0; i < c.records; ++i) {
      const std::optional<EpisodeTable::Walk::LinedRecord> lined = linedWalk.nextWithLine();
      ASSERT_TRUE(lined) << linedWalk.failure().message();
      EXPECT_EQ(lined->record.bytes(), expected[i].bytes) << "nextWithLine() at record " << i;
      EXPECT_EQ(lined->line, firstLines[i]) << "nextWithLine() at record " << i;
    }
    for (std::size_t i = c.records; i-- > 0;) {
      const Result<StoredRecord> record = table.record(i);
      ASSERT_TRUE(record) << record.error().message();
      EXPECT_EQ(record->bytes(), expected[i].bytes) << "record(" << i << ")";
      EXPECT_EQ(record->isVerbatim(), expected[i].verbatim) << "record(" << i << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EpisodeTable, IndexCases,
    ::testing::Values(IndexCase{"OneRecord", 1, "", true, false, "\n"},
                      IndexCase{"OneRecordWithoutBreak", 1, "", false, false, "\n"},
                      IndexCase{"OneFullStep", 64, "", true, false, "\n"},
                      IndexCase{"OneIntoTheSecondStep", 65, "", false, false, "\n"},
                      IndexCase{"ByteOrderMark", 130, "\xEF\xBB\xBF", false, true, "\n"},
                      IndexCase{"ByteOrderMarkAndEmptyLines", 200, "\xEF\xBB\xBF\r\n\n", true, true, "\r\n"},
                      IndexCase{"EmptyLinesFirst", 192, "\n\r\n\r", false, false, "\n"},
                      IndexCase{"LastRecordStartsAStep", 257, "", true, false, "\n"}),
    [](const ::testing::TestParamInfo<IndexCase>& test) { return std::string(test.param.name); });

// A walk over a file read from disk meets the bytes the reader met, block for block, and
// tells when the file changed between the two passes: whether the file ends inside a block,
// at its last byte or one past it, and when one record outgrows several blocks.
TEST(EpisodeTableWalk, FinishesOnTheSameFileAndFailsOnAChangedOne) {
  const std::string record = "7" + repeated("1", 58);  // 117 bytes and a line break
  struct Change {
    const char* name;
    std::function<std::string(std::string)> apply;  // nullptr: unchanged
  };
  const std::vector<Change> changes = {
      {"unchanged", nullptr},
      {"a byte in the last block", [](std::string c) { return c.replace(c.size() - 4, 1, "2"); }},
      {"a byte in the first block", [](std::string c) { return c.replace(3, 1, "2"); }},
      {"a byte more", [](std::string c) { return c + "\n"; }},
      {"a byte less", [](std::string c) { return c.substr(0, c.size() - 1); }},
  };
  for (const std::size_t blockSize : {std::size_t{64}, std::size_t{100}, std::size_t{4096}}) {
    // Sizes one short of a whole number of blocks, at one, and one past it; and a record
    // that outgrows twenty blocks of 64 bytes.
    const std::size_t target = 40 * blockSize;
    std::string base;
    while (base.size() + record.size() + 1 <= target - 1) base += record + "\n";
    base += std::string(target - 1 - base.size() - 1, '9') + "\n";  // fills to one short
    for (const std::string& content : {base, base + "x", base + "x\n", "1," + std::string(1300, 'z') + "\n" + base}) {
      for (const Change& change : changes) {
        SCOPED_TRACE("block size " + std::to_string(blockSize) + ", " + std::to_string(content.size()) +
                     " bytes, " + change.name);
        const test::TempFolder folder;
        const std::string path = folder.write("in.csv", content);
        const Result<EpisodeFile> file = readEpisodeFile(path, blockSize);
        ASSERT_TRUE(file.ok()) << file.error().message();
        if (change.apply) folder.write("in.csv", change.apply(content));
        EpisodeTable::Walk walk = file->records.walk();
        bool walked = true;
        for (std::size_t i = 0; i < file->records.size() && walked; ++i) walked = walk.next().has_value();
        const std::optional<RunError> finished = walked ? walk.finish() : walk.failure();
        if (change.apply) {
          ASSERT_TRUE(finished);
          EXPECT_NE(finished->message().find("changed while it was being grouped"), std::string::npos)
              << finished->message();
        } else {
          EXPECT_FALSE(finished) << finished->message();
        }
      }
    }
  }
}

}  // namespace
}  // namespace qelvo
