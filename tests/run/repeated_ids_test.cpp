#include "run/repeated_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/episode_generator.h"
#include "episode_file/episode_reader.h"
#include "episode_file/id_key.h"
#include "run/grouping_run.h"
#include "support/episode_line.h"

namespace qelvo {
namespace {

struct Shown {
  std::string id;
  std::uint64_t count;
  std::vector<std::uint64_t> lines;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& r, std::ostream* out) {
  *out << "{" << r.id << ", " << r.count << ", lines";
  for (const std::uint64_t line : r.lines) *out << " " << line;
  *out << "}";
}

std::vector<Shown> shownOf(const RunSummary& s) {
  std::vector<Shown> shown;
  for (const RepeatedId& r : s.repeatedIds) shown.push_back({r.id, r.count, r.lines});
  return shown;
}

/// A key under which every id that starts with "episode-" has one hashed key, as if the
/// hash of those ids collided.
constexpr std::uint64_t kShared = kFirstHashedIdKey | 0x5EED;
std::uint64_t collidingKey(std::string_view id) { return id.starts_with("episode-") ? kShared : idKey(id); }

/// The repeated ids of the file `records` (one a line) as a search under collidingKey
/// finds them.
RunSummary searchedWithCollidingKeys(const std::vector<std::string>& records) {
  std::string content;
  for (const std::string& record : records) content += record + "\n";
  Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv");
  EXPECT_TRUE(file.ok());
  RunSummary summary;
  if (!file) return summary;
  std::vector<std::uint64_t> keys;
  std::string scratch;
  for (const std::string& record : records) keys.push_back(collidingKey(idValue(record, scratch)));
  RepeatedIdSearch search(collidingKey);
  search.findKeys(keys, ColumnMemory::system());
  EXPECT_FALSE(search.resolve(file->records, summary).has_value());
  return summary;
}

// Ids of 8 bytes and more are known by a hash, which different ids may share: the texts of
// their records decide.
TEST(RepeatedIdSearch, IdsThatShareAHashedKeyAreToldApartByTheirTexts) {
  const std::string a = "episode-A-0001";
  const std::string b = "episode-B-0002";
  std::vector<std::string> wholeRepeats;  // five whole ids, each twice, before the long ones
  for (const char* id : {"w1", "w1", "w2", "w2", "w3", "w3", "w4", "w4", "w5", "w5"}) {
    wholeRepeats.push_back(std::string(id) + ",1");
  }
  struct Case {
    const char* name;
    std::vector<std::string> ids;  // of records after the whole ids if `afterWhole`
    bool afterWhole;
    std::uint64_t count;
    std::vector<Shown> shown;
  };
  const Case cases[] = {
      {"two ids, once each", {a, b}, false, 0, {}},
      {"one of them twice", {a, b, a}, false, 1, {{a, 2, {1, 3}}}},
      {"both twice", {a, b, b, a}, false, 2, {{a, 2, {1, 4}}, {b, 2, {2, 3}}}},
      {"the first records agree, a later one differs", {a, a, b}, false, 1, {{a, 2, {1, 2}}}},
      {"two ids once each, after five shown ids", {a, b}, true, 5, {}},
      {"one of them twice, after five shown ids", {b, a, a}, true, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> records = c.afterWhole ? wholeRepeats : std::vector<std::string>{};
    for (const std::string& id : c.ids) records.push_back(id + ",1");
    const RunSummary s = searchedWithCollidingKeys(records);
    EXPECT_EQ(s.repeatedIdCount, c.count);
    if (c.afterWhole) {
      // The five whole ids come first and are the ones shown.
      ASSERT_EQ(s.repeatedIds.size(), 5u);
      EXPECT_EQ(s.repeatedIds[4].id, "w5");
      EXPECT_EQ(s.repeatedIds[4].lines, (std::vector<std::uint64_t>{9, 10}));
    } else {
      EXPECT_EQ(shownOf(s), c.shown);
    }
  }
}

/// The repeated ids of `content` as a plain reading of every record's id value tells them.
RunSummary plainlyCounted(const std::string& content) {
  Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv");
  EXPECT_TRUE(file.ok());
  RunSummary s;
  if (!file) return s;
  std::map<std::string, std::vector<std::uint64_t>> linesOf;
  std::vector<std::string> order;
  EpisodeTable::Walk walk = file->records.walk();
  for (std::size_t r = 0; r < file->records.size(); ++r) {
    const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
    EXPECT_TRUE(lined.has_value());
    if (!lined) return s;
    // The id as a CSV reader gives it: the value of field 1.
    std::string scratch;
    const FieldText value = lined->record.fields(scratch)[field::id];
    if (!value) continue;
    const std::string id(*value);
    std::vector<std::uint64_t>& lines = linesOf[id];
    if (lines.empty()) order.push_back(id);
    lines.push_back(lined->line);
  }
  for (const std::string& id : order) {
    const std::vector<std::uint64_t>& lines = linesOf[id];
    if (lines.size() < 2) continue;
    ++s.repeatedIdCount;
    if (s.repeatedIds.size() < kSummaryExamples) {
      const auto shown = std::min<std::ptrdiff_t>(kSummaryExamples, std::ssize(lines));
      s.repeatedIds.push_back({id, lines.size(), {lines.begin(), lines.begin() + shown}});
    }
  }
  return s;
}

/// Groups the file of `records` (one a line, line breaks LF and CR LF) and checks its
/// repeated ids against a plain count.
void checkAgainstAPlainCount(const std::vector<std::string>& records) {
  std::string content;
  for (const std::string& record : records) content += record + (content.size() % 3 == 0 ? "\r\n" : "\n");
  Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv", 4096);
  ASSERT_TRUE(file.ok());
  Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), RunRequest{});
  ASSERT_TRUE(result.ok());
  const RunSummary expected = plainlyCounted(content);
  EXPECT_GT(expected.repeatedIdCount, 5u);
  EXPECT_EQ(result->summary.repeatedIdCount, expected.repeatedIdCount);
  EXPECT_EQ(shownOf(result->summary), shownOf(expected));
}

TEST(RepeatedIdSearch, FindsWhatAPlainCountFindsInAnyOrderOfRecords) {
  // Generated records (some with quoted ids that repeat, a few short), each order of them,
  // with some records repeated and some ids emptied: ids that rise but for a few records,
  // and ids in no order, for which the search takes its filter.
  bench::EpisodeGenerator generator({.seed = 5});
  std::vector<std::string> records;
  for (int i = 0; i < 4000; ++i) {
    std::string record;
    generator.appendRecord(record);
    record.pop_back();  // its line break
    records.push_back(record);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 40; ++i) records[random() % records.size()] = records[random() % records.size()];
  for (int i = 0; i < 20; ++i) {
    std::string& record = records[random() % records.size()];
    record = (i % 2 == 0 ? "" : "\"\"") + record.substr(record.find(','));
  }
  // Ids written unquoted in one record and quoted in another: one id.
  for (int i = 0; i < 40; ++i) {
    const std::string& from = records[random() % records.size()];
    std::string& to = records[random() % records.size()];
    if (from.starts_with('"') || to.starts_with('"') || from.starts_with(',')) continue;
    to = "\"" + from.substr(0, from.find(',')) + "\"" + to.substr(to.find(','));
  }
  struct Order {
    const char* name;
    std::vector<std::string> records;
  };
  std::vector<std::string> shuffled = records;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::vector<std::string> twice = records;  // every record again, in another order: many repeats
  twice.insert(twice.end(), shuffled.begin(), shuffled.end());
  const Order orders[] = {{"as made", records},
                          {"falling", {records.rbegin(), records.rend()}},
                          {"shuffled", shuffled},
                          {"every record twice", twice}};
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    checkAgainstAPlainCount(order.records);
  }
}

TEST(RepeatedIdSearch, FindsWhatAPlainCountFindsWhereRisingIdsBreakAtABlocksEdge) {
  // Ids that rise, record by record, over blocks of 64 records, but for records at the
  // first or last place of a block: the search tells a block that only rises at a glance.
  constexpr std::size_t kBlock = 64;
  constexpr std::size_t kBlocks = 16;
  const std::string rest = test::EpisodeLine().setting("1").ageGroup("2").phase("1").text().substr(1);
  struct Case {
    const char* name;
    std::string (*idAt)(std::size_t row);
  };
  const Case cases[] = {
      // Each block after the first starts on an id of the block before, then rises above it.
      {"a block that rises from an earlier id",
       [](std::size_t row) { return std::to_string(row % kBlock == 0 && row > 0 ? row - 30 : row + 1); }},
      // Each block ends on a long id, which a hash keys and the block before or after ends on too.
      {"a block that ends on a long id",
       [](std::size_t row) {
         return row % kBlock == kBlock - 1 ? "long-id-" + std::to_string(row / (2 * kBlock)) : std::to_string(row + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> records;
    for (std::size_t row = 0; row < kBlock * kBlocks; ++row) records.push_back(c.idAt(row) + rest);
    checkAgainstAPlainCount(records);
  }
}

TEST(RepeatedIdSearch, FindsWhatAPlainCountFindsWhenManyWholeIdsRepeat) {
  // Records of short ids only (no quoted ones), each twice, the second time in another
  // order; some ids emptied.
  bench::EpisodeGenerator generator({.seed = 9, .plain = true});
  std::vector<std::string> records;
  for (int i = 0; i < 3000; ++i) {
    std::string record;
    generator.appendRecord(record);
    record.pop_back();
    records.push_back(record);
  }
  std::mt19937_64 random(3);
  std::vector<std::string> again = records;
  std::shuffle(again.begin(), again.end(), random);
  records.insert(records.end(), again.begin(), again.end());
  for (int i = 0; i < 50; ++i) {
    std::string& record = records[random() % records.size()];
    record = record.substr(record.find(','));
  }
  checkAgainstAPlainCount(records);
}

}  // namespace
}  // namespace qelvo
