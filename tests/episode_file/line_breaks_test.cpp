/*
 * Checks countLineBreaks three ways: against fixed counts, against a plain byte-by-byte counter on
 * random texts, and by adding up the counts of two parts of one text. The fixed cases run the
 * plain counter too, so the random test compares with a reference that is itself checked. Failures
 * carry the case name, the round or the split position.
 */
#include "episode_file/line_breaks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace qelvo {
namespace {

/// Line breaks as the reader consumes them: CR LF together, a lone CR or LF alone.
std::uint64_t breaksAsConsumed(const std::string& text) {
  std::uint64_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stepping onto the LF makes the pair count once: "\r\r\n" counts its first CR alone, then the
    // second CR with its LF, 2 in all.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') ++breaks;
  }
  return breaks;
}

std::uint64_t count(const std::string& text) { return countLineBreaks(text.data(), text.data() + text.size()); }

// The offset is the index of the first break byte: at(63, "\r\n", 10) puts CR at 63 and LF at 64,
// on either side of a 64-byte boundary.
std::string at(std::size_t offset, const std::string& breaks, std::size_t after = 0) {
  return std::string(offset, 'x') + breaks + std::string(after, 'y');
}

TEST(LineBreaks, CountsEachKindOnceWhereverItFallsInTheScan) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t breaks;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"lf", "\n", 1},
      {"loneCr", "\r", 1},
      {"crLf", "\r\n", 1},
      {"lfCr", "\n\r", 2},
      {"crCrLf", "\r\r\n", 2},
      {"noBreak", std::string(200, 'x'), 0},
      {"crLfSplitByChunkEnd", at(63, "\r\n", 10), 1},
      {"crLfSplitByChunkEndThenTail", at(63, "\r\n"), 1},
      {"crAtChunkEndThenText", at(63, "\rz", 10), 1},
      {"crAtChunkEndThenCr", at(63, "\r\r", 10), 2},
      {"crLfSplitBySecondChunkEnd", at(127, "\r\n", 64), 1},
      {"crLfAtChunkStart", at(64, "\r\n", 70), 1},
      {"lfAtChunkStartAfterText", at(64, "\n", 70), 1},
      {"crLfAcrossIntoTail", at(127, "\r\n", 3), 1},
      {"everyByteABreak", std::string(130, '\n'), 130},
      {"crLfPairsOnly", [] {
         std::string text;
         for (int i = 0; i < 100; ++i) text += "\r\n";
         return text;
       }(), 100},
      {"loneCrsOnly", std::string(129, '\r'), 129},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count(c.text), c.breaks) << c.name;
    EXPECT_EQ(breaksAsConsumed(c.text), c.breaks) << c.name << " (the reference itself)";
  }
}

TEST(LineBreaks, AgreesWithTheReaderOnRandomTexts) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(42);
  const char alphabet[] = {'\r', '\n', 'a', ','};
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 300, ' ');
    for (char& c : text) c = alphabet[random() % 4];
    ASSERT_EQ(count(text), breaksAsConsumed(text)) << "round " << round;
  }
}

// The reader sizes its columns from the sum over the blocks it reads: that sum must never
// fall short, and overshoots by one only where a block ends between a CR and its LF.
TEST(LineBreaks, BlocksAddUpToTheWholeOrOneMoreAtASplitPair) {
  std::string text;
  // Ten bytes with three breaks, so the whole text counts 60. A split at 3 parts the first CR from
  // its LF; each side counts one, giving 61.
  for (int i = 0; i < 20; ++i) text += "ab\r\ncd\ref\n";
  for (std::size_t split = 0; split <= text.size(); ++split) {
    const std::uint64_t sum = countLineBreaks(text.data(), text.data() + split) +
                              countLineBreaks(text.data() + split, text.data() + text.size());
    const bool splitsPair = split > 0 && split < text.size() && text[split - 1] == '\r' && text[split] == '\n';
    EXPECT_EQ(sum, count(text) + (splitsPair ? 1 : 0)) << "split at " << split;
  }
}

}  // namespace
}  // namespace qelvo
