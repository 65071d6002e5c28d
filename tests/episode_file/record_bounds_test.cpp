#include "episode_file/record_bounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "episode_file/csv_field.h"
#include "fuzz/reference_reader.h"

namespace qelvo {
namespace {

/// `data` followed by the line-break padding that the reader puts after a file.
std::string padded(const std::string& data) { return data + std::string(64, '\n'); }

TEST(RecordBounds, FindLineBreakStopsAtTheFirstCrOrLf) {
  // Two line breaks at every distance from the start and from each other, within and
  // across 64-byte steps, found by findLineBreak and by every way of it this processor runs.
  std::vector<LineBreakFinder> finders = lineBreakFinders();
  finders.insert(finders.begin(), [](const char* p) { return findLineBreak(p); });
  for (std::size_t way = 0; way < finders.size(); ++way) {
    const LineBreakFinder find = finders[way];
    for (const char lineBreak : {'\r', '\n'}) {
      for (std::size_t first = 0; first < 140; ++first) {
        for (const std::size_t gap : {1, 2, 16, 31, 32, 33, 63, 64, 65, 130}) {
          const std::string data = std::string(first, 'a') + lineBreak + std::string(gap - 1, 'b') + "\r" + "cc";
          const std::string buffer = padded(data);
          const char* const begin = buffer.data();
          const std::string where = "way " + std::to_string(way) + ", " + std::to_string(first) + " " +
                                    std::to_string(gap);
          EXPECT_EQ(find(begin) - begin, static_cast<std::ptrdiff_t>(first)) << where;
          EXPECT_EQ(find(begin + first + 1) - begin, static_cast<std::ptrdiff_t>(first + gap)) << where;
          EXPECT_EQ(find(begin + first + gap + 1) - begin, static_cast<std::ptrdiff_t>(data.size()))
              << where;  // the padding after the data
        }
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

TEST(RecordBounds, UnquotedFieldEndsAtTheFirstCommaOrLineBreak) {
  // The end at every distance from the start, within and across 16-byte steps; a double
  // quote in an unquoted field is text.
  for (const char stop : {',', '\r', '\n'}) {
    for (std::size_t length = 0; length < 40; ++length) {
      const std::string data = std::string(length, 'a') + stop + "b,c\n";
      std::string withQuote = data;
      if (length > 1) withQuote[1] = '"';
      for (const std::string& text : {data, withQuote}) {
        const std::string buffer = padded(text);
        EXPECT_EQ(unquotedFieldEnd(buffer.data()) - buffer.data(), static_cast<std::ptrdiff_t>(length))
            << static_cast<int>(stop) << " " << length;
      }
    }
  }
  // A field that runs to the end of the data ends at the padding.
  const std::string buffer = padded(std::string(70, 'z'));
  EXPECT_EQ(unquotedFieldEnd(buffer.data()) - buffer.data(), 70);
}

TEST(RecordBounds, SkipLineBreaksStopsAtTheDataEnd) {
  const std::string data = "a\r\n\n\rb\n\r";
  const std::string buffer = padded(data);
  const char* const end = buffer.data() + data.size();
  EXPECT_EQ(skipLineBreaks(buffer.data() + 1, end) - buffer.data(), 5);
  EXPECT_EQ(skipLineBreaks(buffer.data() + 6, end), end);  // not into the padding
}

// The problem list and the road of one record count a record's fields with fieldsOfRecord:
// it must give what the plain reader gives, above all where a double quote stands inside an
// unquoted field (text, which opens nothing).
TEST(RecordBounds, FieldsOfRecordAreThoseThePlainReaderReads) {
  const std::vector<std::string> records = {
      "a",         "a,b",          ",",           "1\"x,0,1",     "a\"\"b,c",       "x\",y\",z",
      "\"a,b\",c",   "\"a\"\"b\",\"\"", "\"\",,\"\"",      "E1;1;2;2",     "10\"0\"01,1,\"2,\"",
  };
  for (const std::string& record : records) {
    const fuzz::ReferenceFile file = fuzz::readReference(record + "\n");
    ASSERT_FALSE(file.refused) << record;
    ASSERT_EQ(file.records.size(), 1u) << record;
    EXPECT_EQ(fieldsOfRecord(record), file.records[0].size()) << record;
  }
}

// One quoting, two sets of bytes: the grouped file quotes what a CSV reader splits at and
// keeps every other byte as read; the problem list also quotes control characters.
TEST(CsvField, EachFileQuotesItsOwnBytes) {
  struct Case {
    std::string text;
    std::string grouped;
    std::string list;
  };
  const Case cases[] = {
      {"", "", ""},
      {"E1", "E1", "E1"},
      {"a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\"", "\"two\r\nlines\""},
      {"tab\there", "tab\there", "\"tab\there\""},
      {"a;b", "a;b", "\"a;b\""},
      {std::string("nul\0", 4), std::string("nul\0", 4), std::string("\"nul\0\"", 6)},
      {"del\x7F", "del\x7F", "\"del\x7F\""},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::string grouped;
    appendCsvField(c.text, grouped);
    EXPECT_EQ(grouped, c.grouped) << c.text;
    std::string list;
    appendCsvField(c.text, list, kSpreadsheetQuotedBytes);
    EXPECT_EQ(list, c.list) << c.text;
  }
}

}  // namespace
}  // namespace qelvo
