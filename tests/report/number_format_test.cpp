/*
 * Pins the exact text numbers take in a report: shortestDecimal is compared with literals and then
 * parsed back to the same double, and timingLine is compared as a whole line.
 */
#include "report/number_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qelvo {
namespace {

TEST(ShortestDecimal, AlwaysADecimalPointAndRoundTrips) {
  // 0.0001 and 0.00009999, like 9999999999999998.0 and 1e16, lie on either side of a switch to
  // exponent form.
  const std::pair<double, const char*> cases[] = {
      {3.0, "3.0"},
      {0.0, "0.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {12.345678901234567, "12.345678901234567"},
      {0.0001, "0.0001"},
      {0.00009999, "9.999e-05"},
      {1e16, "1.0e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456.0, "123456.0"},
      {2.5e-7, "2.5e-07"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(shortestDecimal(value), text);
    EXPECT_EQ(std::strtod(shortestDecimal(value).c_str(), nullptr), value) << text;
  }
}

TEST(TimingLine, Layout) {
  EXPECT_EQ(timingLine(3, 0.25), "Grouping 3 recordsin 0.25  sec");
  EXPECT_EQ(timingLine(0, 2.0), "Grouping 0 recordsin 2.0  sec");
}

}  // namespace
}  // namespace qelvo
