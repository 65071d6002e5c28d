#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qelvo {
namespace {

TEST(OneLine, EscapesControlCharactersOnly) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"two\nlines", "two\\nlines"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"unit\x1fsep\x7f", "unit\\x1fsep\\x7f"},
      {"C:\\Users\\\xc3\xa9t\xc3\xa9.csv", "C:\\Users\\\xc3\xa9t\xc3\xa9.csv"},  // backslashes and UTF-8 stay
  };
  for (const auto& c : cases) EXPECT_EQ(oneLine(c.text), c.shown);
}

// The columns a terminal gives: Chinese and Japanese characters take two, a combining mark
// none.
TEST(DisplayWidth, CountsColumnsNotCharacters) {
  const struct {
    std::string text;
    std::size_t columns;
  } cases[] = {
      {"a.csv", 5},
      {"\xc3\xa9t\xc3\xa9", 3},                          // été
      {"\xe6\x95\xb0\xe6\x8d\xae.csv", 8},                  // 数据.csv
      {"\xe3\x82\xa8\xe3\x83\x94", 4},                      // エピ
      {"e\xcc\x81", 1},                                    // e and a combining acute accent
      {"\xf0\x9f\x98\x80", 2},                              // an emoji
      {"\xff", 1},                                          // a byte that starts no character
  };
  for (const auto& c : cases) EXPECT_EQ(displayWidth(c.text), c.columns) << c.text;
  // A path of wide characters is shortened to fit: 16 characters, 32 columns, at 40 columns.
  std::string wide;
  for (int i = 0; i < 16; ++i) wide += "\xe6\x95\xb0";
  const std::string line = progressLine(50, wide, 40);
  std::size_t wideShown = 0;
  for (std::size_t at = line.find("\xe6\x95\xb0"); at != std::string::npos; at = line.find("\xe6\x95\xb0", at + 3)) {
    ++wideShown;
  }
  EXPECT_LT(line.size() - 3 * wideShown + 2 * wideShown, 40u) << line;
  EXPECT_GT(wideShown, 0u) << line;
}

// The line never reaches the terminal's last column, so it is redrawn in place and never
// wraps into a stack of stale lines; the bar stays, the path gives way from its start.
TEST(ProgressLine, FitsTheTerminal) {
  const std::string longPath = "/home/analyst/extracts/2026/quarter four/mental health episodes of every service.csv";
  const std::string accented = "/donn\xc3\xa9\x65s/\xc3\xa9pisodes \xc3\xa9t\xc3\xa9 \xe6\x95\xb0\xe6\x8d\xae.csv";
  for (const std::string& path : {longPath, accented, std::string("a.csv")}) {
    for (const int columns : {200, 80, 40, 30, 20, 8, 3, 1}) {
      for (const int percent : {0, 45, 100}) {
        const std::string line = progressLine(percent, path, columns);
        EXPECT_LT(displayWidth(line), static_cast<std::size_t>(columns)) << columns << " " << line;
        if (columns >= 20) {
          EXPECT_TRUE(line.starts_with("[")) << line;
          EXPECT_NE(line.find("] " + std::to_string(percent) + "%"), std::string::npos) << line;
        }
        if (columns >= 40) {
          // The end of the path, with the file's extension, is kept; the path is shortened only
          // where it must be.
          EXPECT_TRUE(line.ends_with(path.substr(path.size() - 5))) << line;
          EXPECT_EQ(line.find("..."), line.find(path) == std::string::npos ? line.find(" ...") + 1 : std::string::npos)
              << line;
        }
      }
    }
  }
  EXPECT_EQ(progressLine(50, "a.csv", 100), "[###############               ] 50% a.csv");
  EXPECT_EQ(progressLine(100, "a\nb.csv", 100), "[##############################] 100% a\\nb.csv");
}

}  // namespace
}  // namespace qelvo
