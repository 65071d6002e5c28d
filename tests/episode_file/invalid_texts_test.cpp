#include "episode_file/invalid_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/episode_generator.h"
#include "episode_file/episode_reader.h"
#include "fuzz/reference_reader.h"
#include "support/episode_line.h"

namespace qelvo {
namespace {

using Texts = std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>;  // text, count, first line

Texts listed(const InvalidTexts& texts, std::size_t tally, std::size_t n = 1000) {
  Texts all;
  for (const InvalidTexts::Text& t : texts.top(tally, n)) all.emplace_back(t.text, t.count, t.firstLine);
  return all;
}

/// Every invalid text of each tally in `content`, as the plain reference reader reads the
/// fields, ranked as InvalidTexts::top ranks them. Lines are those where records start.
std::vector<Texts> referenceTexts(const std::string& content) {
  const fuzz::ReferenceFile file = fuzz::readReference(content);
  // The line each record starts on: its first byte after the line breaks before it.
  std::vector<std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>> found(InvalidTexts::kTallies);
  std::uint64_t line = 1;
  std::size_t at = 0;
  std::size_t record = 0;
  while (at < content.size() && record < file.records.size()) {
    if (content[at] == '\n' || content[at] == '\r') {
      at += content.compare(at, 2, "\r\n") == 0 ? 2 : 1;
      ++line;
      continue;
    }
    const std::uint64_t start = line;
    // To the record's end: line breaks inside quoted fields belong to it.
    bool inQuotes = false;
    bool fieldStart = true;
    for (; at < content.size(); ++at) {
      const char c = content[at];
      const bool pair = at + 1 < content.size() && content[at + 1] == (c == '\r' ? '\n' : '"');
      if (inQuotes) {
        if (c == '"') inQuotes = pair;
        if (c == '"' && pair) ++at;  // a doubled quote
        if (c == '\r' || c == '\n') {
          if (c == '\r' && pair) ++at;
          ++line;
        }
        continue;
      }
      if (c == '\n' || c == '\r') break;
      inQuotes = c == '"' && fieldStart;
      fieldStart = c == ',';
    }
    const std::vector<std::string>& fields = file.records[record++];
    for (std::size_t f = kFirstCodedField; f < fields.size(); ++f) {
      const std::string& text = fields[f];
      if (text.empty()) continue;
      if (text.size() == 1 && text[0] >= '0' && text[0] <= '9' && (kValidCodeForms[f] >> (text[0] - '0') & 1u) != 0) {
        continue;
      }
      auto& [count, first] = found[InvalidTexts::tallyOf(f)][text];
      if (count++ == 0) first = start;
    }
  }
  std::vector<Texts> ranked(InvalidTexts::kTallies);
  for (std::size_t t = 0; t < found.size(); ++t) {
    for (const auto& [text, counted] : found[t]) ranked[t].emplace_back(text, counted.first, counted.second);
    std::sort(ranked[t].begin(), ranked[t].end(), [](const auto& a, const auto& b) {
      return std::make_tuple(-static_cast<std::int64_t>(std::get<1>(a)), std::get<2>(a), std::get<0>(a)) <
             std::make_tuple(-static_cast<std::int64_t>(std::get<1>(b)), std::get<2>(b), std::get<0>(b));
    });
  }
  return ranked;
}

/// Restores the reader's own choice of scan when a test that chose one ends.
struct ScanChoice {
  ~ScanChoice() { usePlainScan(availablePlainScans().back()); }
};

TEST(InvalidTexts, CountsWhatAPlainReaderReadsWithEveryScanAndBlock) {
  // Generated records with many odd values, and records that put invalid texts where the
  // scans find them hard: past 64 and 128 bytes, quoted with commas, doubled quotes and line
  // breaks, a double quote inside an unquoted text, in the last field with and without a
  // line break after it, every field invalid, short records.
  using test::EpisodeLine;
  bench::GeneratorOptions options;
  options.seed = 17;
  options.oddPerMille = 300;
  std::string content = bench::generateEpisodes(300, options);
  const std::string longText(70, 'L');
  content += EpisodeLine().setting(longText).phase(longText + longText).honos("1").honosItem(12, "x").text() + "\r\n";
  content +=
      EpisodeLine().setting("\"1,0\"").mhls("\"say \"\"2\"\"\"").honos65("\"a\nb\"").lsp16Item(16, "\"\"").text();
  content += "\n\n";
  content += EpisodeLine().assessmentonly("a\"b").lsp16Item(16, "4").text() + "\n";
  EpisodeLine everyField;
  for (std::size_t f = 0; f < kFieldCount; ++f) everyField.set(f, "z");
  content += everyField.text() + "\n";
  content += "7,8\n7,\"x\"\r\n" + EpisodeLine().lsp16Item(16, "1.0").text();  // no line break at the end
  const std::vector<Texts> expected = referenceTexts(content);
  ASSERT_GT(expected[InvalidTexts::tallyOf(field::setting)].size(), 3u);

  const ScanChoice restore;
  for (const PlainScan scan : availablePlainScans()) {
    usePlainScan(scan);
    for (const std::size_t blockSize : {std::size_t{0}, std::size_t{64}, std::size_t{100}, std::size_t{4096}}) {
      for (const std::size_t shift : {0, 1, 31, 63}) {
        SCOPED_TRACE("scan " + std::to_string(static_cast<int>(scan)) + " block " + std::to_string(blockSize) +
                     " shift " + std::to_string(shift));
        const std::string shifted = std::string(shift, '\n') + content;
        const Result<EpisodeFile> file = parseEpisodeFile(shifted, "in.csv", blockSize);
        ASSERT_TRUE(file.ok()) << file.error().message();
        const std::vector<Texts> wanted = shift == 0 ? expected : referenceTexts(shifted);
        for (std::size_t t = 0; t < InvalidTexts::kTallies; ++t) {
          EXPECT_EQ(listed(file->invalidTexts, t), wanted[t]) << "tally " << t;
          EXPECT_TRUE(file->invalidTexts.topIsExact(t, 5));
        }
      }
    }
  }
}

// Many different short texts met in turns, so that each is counted in a slot that others
// keep taking from it: every occurrence counts, whoever held the slot in between.
TEST(InvalidTexts, TextsThatTakeTurnsAreEachCountedWhole) {
  constexpr std::size_t kTexts = 1000;
  constexpr std::size_t kRounds = 3;
  std::string content;
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < kTexts; ++i) {
      content += test::EpisodeLine().setting("t" + std::to_string(i)).mhls(round == 1 ? "m" + std::to_string(i % 7) : "1").text();
      content += "\n";
    }
  }
  const Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv", 4096);
  ASSERT_TRUE(file.ok()) << file.error().message();
  Texts settings;
  for (std::size_t i = 0; i < kTexts; ++i) settings.emplace_back("t" + std::to_string(i), kRounds, i + 1);
  EXPECT_EQ(listed(file->invalidTexts, InvalidTexts::tallyOf(field::setting)), settings);
  Texts mhls;
  for (std::size_t i = 0; i < 7; ++i) mhls.emplace_back("m" + std::to_string(i), i < kTexts % 7 ? 143 : 142, kTexts + i + 1);
  EXPECT_EQ(listed(file->invalidTexts, InvalidTexts::tallyOf(field::mhls)), mhls);
}

TEST(InvalidTexts, ValuesAreTheirFieldsValuesAsACsvReaderGivesThem) {
  // One field's value whichever way the file writes it; codes in quotes are codes.
  using test::EpisodeLine;
  const std::string content = EpisodeLine().setting("\"5\"").phase("\"1\"").text() + "\n" +
                              EpisodeLine().setting("5").phase("x\"").text() + "\n" +
                              EpisodeLine().setting("\"\"").phase("\"x\"\"\"").text() + "\n";
  const Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(listed(file->invalidTexts, InvalidTexts::tallyOf(field::setting)), (Texts{{"5", 2, 1}}));
  EXPECT_EQ(listed(file->invalidTexts, InvalidTexts::tallyOf(field::phase)), (Texts{{"x\"", 2, 2}}));
}

TEST(InvalidTexts, BeyondTheLimitOnTextsTheTopIsExactOnlyWhenNothingLeftOutCouldOutnumberIt) {
  // Short records whose setting is a text of its own, far more of them than the texts held,
  // with five frequent texts met before the limit is reached or only after it.
  constexpr std::size_t kDistinct = InvalidTexts::kMostTexts + 2000;
  const auto distinct = [](std::string& content) {
    for (std::size_t i = 0; i < kDistinct; ++i) content += "1,s" + std::to_string(i) + "\n";
  };
  const auto frequent = [](std::string& content, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) {
      for (const char* text : {"A", "B", "C", "D", "E"}) content += std::string("1,") + text + "\n";
    }
  };
  struct Case {
    const char* name;
    std::size_t frequentTimes;
    bool frequentFirst;
    bool exact;
    std::uint64_t firstCount;
  };
  const Case cases[] = {
      {"every text once", 0, false, false, 1},
      {"frequent texts first, more often than all left out", 2100, true, true, 2100},
      {"frequent texts first, no more often than all left out", 400, true, false, 400},
      {"frequent texts met only after the limit", 2100, false, false, 1},
  };
  const std::size_t setting = InvalidTexts::tallyOf(field::setting);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content;
    if (c.frequentFirst) frequent(content, c.frequentTimes);
    distinct(content);
    if (!c.frequentFirst) frequent(content, c.frequentTimes);
    const Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv");
    ASSERT_TRUE(file.ok());
    const std::vector<InvalidTexts::Text> top = file->invalidTexts.top(setting, 5);
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top.front().count, c.firstCount);
    EXPECT_EQ(file->invalidTexts.topIsExact(setting, 5), c.exact);
    // The tallies of other fields are not touched by the limit.
    EXPECT_TRUE(file->invalidTexts.topIsExact(InvalidTexts::tallyOf(field::phase), 5));
  }
}

}  // namespace
}  // namespace qelvo
