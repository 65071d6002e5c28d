#include "run/record_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace qelvo {
namespace {

/// `data` followed by the line-break padding that the reader puts after a file.
std::string padded(const std::string& data) { return data + std::string(64, '\n'); }

TEST(RecordBounds, FindLineBreakStopsAtTheFirstCrOrLfWhereverItFalls) {
  // Every alignment of the start against the 16-byte blocks and every distance across two
  // blocks, with a second line break right after the first.
  for (const char lineBreak : {'\r', '\n'}) {
    for (std::size_t align = 0; align < 16; ++align) {
      for (std::size_t distance = 0; distance < 40; ++distance) {
        const std::string buffer =
            padded(std::string(align, '\n') + std::string(distance, 'a') + lineBreak + "\r\naaaa");
        EXPECT_EQ(findLineBreak(buffer.data() + align) - buffer.data(), static_cast<std::ptrdiff_t>(align + distance))
            << "break " << static_cast<int>(lineBreak) << " align " << align << " distance " << distance;
      }
    }
  }
}

TEST(RecordBounds, QuotedRecordEndsAtTheFirstLineBreakOutsideQuotes) {
  struct Case {
    const char* name;
    std::string data;
    std::size_t end;
  };
  const Case cases[] = {
      {"commaInQuotes", "\"a,b\",c\nX", 7},
      {"lineBreakInQuotes", "\"x\ny\",1\r\nX", 7},
      {"quoteInUnquotedFieldIsText", "ab\"c,\"d\re\"\rX", 10},
      {"onlyADoubledQuote", "\"\"\"\",1\nX", 6},
      {"doubledQuotesBeforeLineBreakInQuotes", "x,\"a\"\"\"\"\nb\"\nX", 11},
      {"emptyQuotedFields", "\"\",\"\"\nX", 5},
      {"closingQuoteIsTheLastByte", "1,\"end\"", 7},
      {"unquotedFieldAtTheEnd", "\"a\",b", 5},
  };
  for (const Case& c : cases) {
    const std::string buffer = padded(c.data);
    EXPECT_EQ(quotedRecordEnd(buffer.data(), buffer.data() + c.data.size()) - buffer.data(),
              static_cast<std::ptrdiff_t>(c.end))
        << c.name;
  }
}

TEST(RecordBounds, SkipLineBreaksStopsAtTheDataEnd) {
  const std::string data = "a\r\n\n\rb\n\r";
  const std::string buffer = padded(data);
  const char* const end = buffer.data() + data.size();
  EXPECT_EQ(skipLineBreaks(buffer.data() + 1, end) - buffer.data(), 5);
  EXPECT_EQ(skipLineBreaks(buffer.data() + 6, end), end);  // not into the padding
}

}  // namespace
}  // namespace qelvo
