#include "classification/decimal_rounding.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace qelvo {
namespace {

TEST(RoundToFiveDecimals, Examples) {
  struct Case {
    double value;
    double rounded;
  };
  const Case cases[] = {
      // sums that fall a unit short of a whole score
      {14.999999999999998, 15.0},
      {11.999999999999998, 12.0},
      {9.2 * 1.3043, 11.99956},
      {37.8 * 1.0317, 38.99826},
      {0.0, 0.0},
      {52.0, 52.0},
      // value × 1e5 rounds onto the half, while the exact value lies below it
      {2.4999999999999998e-05, 0.00002},
      // exact halves of the last place go to the even digit
      {0.015625, 0.01562},
      {0.046875, 0.04688},
      {2.515625, 2.51562},
      {-0.015625, -0.01562},
      {-1.234567, -1.23457},
      // far beyond any score, where the value's own units are coarser than the last place
      {123456789012.345678, 123456789012.34567},
      {1e300, 1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(roundToFiveDecimals(c.value), c.rounded);
  }
  EXPECT_TRUE(std::isnan(roundToFiveDecimals(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(roundToFiveDecimals(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

/// The double nearest to the value rounded to 5 places, through its exact decimal text.
double roundedThroughText(double value) {
  char text[400];
  const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 5);
  double rounded = 0;
  std::from_chars(text, printed.ptr, rounded);
  return rounded;
}

TEST(RoundToFiveDecimals, AgreesWithTheExactDecimalTextNearEveryKindOfBoundary) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<long long> whole(0, 10'000'000'000LL);
  std::uniform_real_distribution<double> anywhere(-1000.0, 1000.0);
  std::uniform_int_distribution<int> steps(-3, 3);
  for (int i = 0; i < 300'000; ++i) {
    double value;
    switch (i % 4) {
      case 0:  // around a half of the last place
        value = (static_cast<double>(whole(random)) + 0.5) / 1e5;
        break;
      case 1:  // around a 5-place decimal itself
        value = static_cast<double>(whole(random)) / 1e5;
        break;
      case 2:  // odd multiples of 1/64 lie exactly on a half of the last place
        value = static_cast<double>(2 * whole(random) + 1) / 64;
        break;
      default:
        value = anywhere(random);
        break;
    }
    for (int s = steps(random); s != 0; s += s < 0 ? 1 : -1) value = std::nextafter(value, s < 0 ? -1e300 : 1e300);
    ASSERT_EQ(roundToFiveDecimals(value), roundedThroughText(value)) << std::hexfloat << value;
  }
}

}  // namespace
}  // namespace qelvo
