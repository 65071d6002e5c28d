/*
 * Checks the plain-language meaning given to a class code, and that a text which is no code gets
 * an empty one. Chosen codes are compared word for word, near misses must give nothing, and a
 * search through the possible texts of four and five characters must find exactly the codes in the
 * file of worked records.
 */
#include "classification/class_code_meaning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace qelvo {
namespace {

TEST(ClassCodeMeaning, SpellsOutEveryPosition) {
  const std::pair<const char*, const char*> cases[] = {
      {"222B1",
       "setting 2, phase 2, age group 2 (HoNOS items), complexity B (HoNOS complexity score below the threshold), "
       "LSP-16 digit 1 (complete LSP-16 rating whose score reaches the LSP-16 threshold)"},
      {"242B2",
       "setting 2, phase 4, age group 2 (HoNOS items), complexity B (HoNOS complexity score below the threshold), "
       "LSP-16 digit 2 (no complete LSP-16 rating whose score reaches the LSP-16 threshold)"},
      {"101Z", "setting 1, assessment only, age group 1 (HoNOSCA items), complexity Z (no complexity comparison: "
               "assessment only)"},
      {"191Z", "setting 1, phase not recognised, age group 1 (HoNOSCA items), complexity Z (no complexity "
               "comparison: phase not recognised)"},
      {"1121A", "setting 1, phase 1, age group 2 (HoNOS items), mhls digit 1 (mhls 1), complexity A (HoNOS "
                "complexity score at or above the threshold)"},
      {"1122Z", "setting 1, phase 1, age group 2 (HoNOS items), mhls digit 2 (mhls other than 1), complexity Z "
                "(no complexity comparison: incomplete HoNOS rating)"},
      {"233Z", "setting 2, phase 3, age group 3 (HoNOS 65+ items), complexity Z (no complexity comparison: "
               "incomplete HoNOS 65+ rating)"},
      {"143A", "setting 1, phase 4, age group 3 (HoNOS 65+ items), complexity A (HoNOS complexity score at or "
               "above the threshold)"},
      // Age group 2 of setting 2 without "B", and setting 1 beyond phase 1, take no extra digit.
      {"222A", "setting 2, phase 2, age group 2 (HoNOS items), complexity A (HoNOS complexity score at or above "
               "the threshold)"},
      {"122B", "setting 1, phase 2, age group 2 (HoNOS items), complexity B (HoNOS complexity score below the "
               "threshold)"},
      {"999Z", "setting or age group not recognised: not grouped"},
  };
  for (const auto& [code, meaning] : cases) EXPECT_EQ(describeClassCode(code), meaning) << code;
}

// Each text breaks one of the rules on how positions combine: 222B lacks its LSP-16 digit, 222A1
// has one behind A, 112A lacks the mhls digit, and 101A and 191B carry a comparison result where
// only Z is possible.
TEST(ClassCodeMeaning, EmptyForTextsThatAreNoCode) {
  const char* const texts[] = {
      "",       "999",   "9999Z", " 222B1", "222b1", "222B1 ", "222B",  "222B3", "222A1", "122B1", "112A",
      "1121",   "1123A", "101A",  "191B",   "1102Z", "301Z",   "251A",  "214A",  "999A",  "12Z",   "2221B1",
  };
  for (const char* text : texts) EXPECT_EQ(describeClassCode(text), "") << '"' << text << '"';
}

// The classification's 92 codes are exactly the texts of four or five of the code
// characters that are described: the file of hand-worked records holds each of them.
TEST(ClassCodeMeaning, DescribesExactlyTheNinetyTwoCodes) {
  std::set<std::string> expected;
  std::ifstream grouped(std::filesystem::path(QELVO_TEST_DATA_DIR) / "data" / "all_codes_grouped.csv");
  ASSERT_TRUE(grouped) << "all_codes_grouped.csv is missing";
  // The class code is the last column, so the text behind the last comma is taken; codes that
  // occur in several records fall together in the set.
  for (std::string line; std::getline(grouped, line);) expected.insert(line.substr(line.rfind(',') + 1));
  ASSERT_EQ(expected.size(), 92u);

  // 14 characters give 14^4 = 38416 texts of four and 14^5 = 537824 of five, few enough to try
  // them all.
  const std::string characters = "0123456789ABCZ";
  std::set<std::string> described;
  std::string code;
  // Builds the texts depth first in the shared `code`, and asks for a meaning only at full length.
  // The lambda receives itself as `self` because it has no name to call itself by.
  const auto extend = [&](auto& self, std::size_t length) -> void {
    if (code.size() == length) {
      if (!describeClassCode(code).empty()) described.insert(code);
      return;
    }
    for (char c : characters) {
      code.push_back(c);
      self(self, length);
      // Undoes the push, so that the next character takes the same position and `code` is empty
      // again before the second search starts.
      code.pop_back();
    }
  };
  extend(extend, 4);
  extend(extend, 5);
  EXPECT_EQ(described, expected);
}

}  // namespace
}  // namespace qelvo
