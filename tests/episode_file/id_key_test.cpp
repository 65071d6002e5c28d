#include "episode_file/id_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelvo {
namespace {

/// idKeyInBlock of `id`, read from a buffer in which the line-break padding of a block
/// follows it, as the reader reads ids.
std::uint64_t keyInBlock(const std::string& id) {
  const std::string buffer = id + std::string(64, '\n');
  return idKeyInBlock(buffer.data(), id.size());
}

TEST(IdKey, IdsAreEqualExactlyWhenTheirValuesAre) {
  // Id fields as they stand in the file; quoted or not, a field's value is its id.
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"1", "1", true},
      {"1234567", "1234567", true},
      {"\"a,b\"", "\"a,b\"", true},
      {"E1", "\"E1\"", true},
      {"\"say \"\"hi\"\"\"", "say \"hi\"", true},
      {"\"\"\"\"", "\"\"\"\"", true},  // the value is one double quote
      {"episode-000017", "\"episode-000017\"", true},
      {"\"two\nlines\"", "\"two\nlines\"", true},
      {"1", "01", false},
      {"1", " 1", false},
      {"E1", "\"E1 \"", false},
      {"abc", "abd", false},
      {"\"a\"\"b\"", "\"a\"\"\"\"b\"", false},
      {std::string("a\0", 2), "a", false},
      {std::string("\0", 1), "\"\"", false},
      {"1234567", "1234568", false},
      {"episode-000017", "\"episode-000018\"", false},
      {"\xC3\xA9", "\xC3\xA8", false},
  };
  for (const Case& c : cases) {
    const std::uint64_t a = keyInBlock(c.a);
    const std::uint64_t b = keyInBlock(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a << " " << c.b;
    EXPECT_NE(a, 0u) << c.a;
    // The key of a field is the key of its value, as a record's id gives it.
    std::string scratch;
    EXPECT_EQ(idKey(idValue(c.a + ",1", scratch)), a) << c.a;
    EXPECT_EQ(idKey(idValue(c.b, scratch)), b) << c.b;
  }
}

TEST(IdKey, WholeIdsKeepTheOrderOfLengthThenBytes) {
  // Numbers without leading zeros in numeric order, then letters, then bytes above ASCII.
  const std::vector<std::string> ids = {"7",      "9",      "10",     "99",      "100",     "999",
                                        "100000", "100001", "100010", "999999",  "1000000", "1000001",
                                        "9999999", "A100000", "a100000", "\xC3\xA9" "00000"};
  for (std::size_t i = 1; i < ids.size(); ++i) {
    EXPECT_LT(idKey(ids[i - 1]), idKey(ids[i])) << ids[i - 1] << " " << ids[i];
    EXPECT_EQ(keyInBlock(ids[i]), idKey(ids[i])) << ids[i];
  }
}

TEST(IdKey, EmptyIdsAreNoIds) {
  EXPECT_EQ(idKey(""), 0u);
  EXPECT_EQ(keyInBlock(""), 0u);
  EXPECT_EQ(keyInBlock("\"\""), 0u);
  // Values that are not empty, however little they hold.
  EXPECT_NE(keyInBlock("\"\"\"\""), 0u);
  EXPECT_NE(idKey("\"\""), 0u);
  EXPECT_EQ(keyInBlock("\"\"\"\"\"\""), idKey("\"\""));
  EXPECT_NE(idKey("\""), 0u);
  EXPECT_NE(idKey(" "), 0u);
}

TEST(IdKey, LongerIdsAreHashedFromEveryByte) {
  // Ids of 8 bytes and more, each differing from the base in one byte, at every position:
  // within the whole 8-byte words and in the shorter tail.
  for (const std::size_t size : {8, 9, 15, 16, 17, 24, 31}) {
    const std::string base(size, 'x');
    const std::uint64_t key = idKey(base);
    EXPECT_GE(key, kFirstHashedIdKey) << size;
    EXPECT_EQ(keyInBlock(base), key) << size;
    EXPECT_NE(idKey(base + "x"), key) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = base;
      other[at] = 'y';
      EXPECT_NE(idKey(other), key) << size << " " << at;
      EXPECT_EQ(keyInBlock(other), idKey(other)) << size << " " << at;
    }
  }
}

TEST(IdKey, IdValueIsTheFirstFieldAsACsvReaderGivesIt) {
  struct Case {
    const char* name;
    std::string record;
    std::string id;
  };
  const Case cases[] = {
      {"unquoted", "E17,1,2", "E17"},
      {"alone", "E17", "E17"},
      {"empty", ",1,2", ""},
      {"emptyRecord", "", ""},
      {"quoted", "\"E17\",1", "E17"},
      {"quotedComma", "\"a,b\",1", "a,b"},
      {"doubledQuotes", "\"say \"\"hi\"\"\",1", "say \"hi\""},
      {"onlyAQuote", "\"\"\"\",1", "\""},
      {"lineBreakInQuotes", "\"two\nlines\",1", "two\nlines"},
      {"quotedEmpty", "\"\",1", ""},
      {"quotedAlone", "\"a\"\"\"", "a\""},
      {"quoteInUnquotedIsText", "a\"b,1", "a\"b"},
  };
  for (const Case& c : cases) {
    std::string scratch = "left over";
    EXPECT_EQ(idValue(c.record, scratch), c.id) << c.name;
  }
}

}  // namespace
}  // namespace qelvo
