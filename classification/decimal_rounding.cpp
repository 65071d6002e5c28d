#include "classification/decimal_rounding.h"

#include <charconv>
#include <cmath>

namespace qelvo {

namespace {

constexpr double kScale = detail::kFiveDecimals;
constexpr double kFastLimit = detail::kFastRoundingLimit;

/// The same rounding through the exact decimal text of the value (slow, any magnitude).
double roundThroughText(double value) {
  char text[400];
  const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 5);
  double rounded = value;
  std::from_chars(text, printed.ptr, rounded);
  return rounded;
}

}  // namespace

double detail::roundToFiveDecimalsAnyValue(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < kFastLimit)) return std::isfinite(value) ? roundThroughText(value) : value;

  auto [scaled, whole, aboveHalf] = detail::scaleByFiveDecimals(magnitude);
  // The rounding error of scaled is at most half a unit of scaled, while a nonzero aboveHalf
  // is at least one unit: only when scaled lies on the half does the error decide.
  bool up = aboveHalf > 0;
  if (aboveHalf == 0) {
    const double error = std::fma(magnitude, kScale, -scaled);  // magnitude × 1e5 = scaled + error
    up = error > 0 || (error == 0 && std::fmod(whole, 2.0) != 0);
  }
  if (up) whole += 1;
  // whole and 1e5 are exact doubles, so the quotient is the double nearest to whole / 10^5.
  const double rounded = whole / kScale;
  return value < 0 ? -rounded : rounded;
}

}  // namespace qelvo
