#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

namespace qelvo {

namespace detail {

inline constexpr double kFiveDecimals = 1e5;
// Below this magnitude value × 1e5 stays under 2^51, where a double holds halves exactly:
// the fraction of the scaled value is exact, and only a fraction of exactly one half needs
// a closer look.
inline constexpr double kFastRoundingLimit = 2251799813685248.0 / kFiveDecimals;

/// A magnitude below kFastRoundingLimit times 10^5: the product, its whole part, and how
/// far its fraction lies above one half.
struct ScaledMagnitude {
  double scaled;
  double whole;
  double aboveHalf;
};
inline ScaledMagnitude scaleByFiveDecimals(double magnitude) {
  const double scaled = magnitude * kFiveDecimals;
  // scaled is not negative and below 2^51: truncation is its floor, and exact
  const double whole = static_cast<double>(static_cast<std::int64_t>(scaled));
  // Exact: the fraction's bits are those of scaled; when the fraction is below 1/4 the
  // difference may be inexact but is clearly negative, which is all that matters there.
  return {scaled, whole, (scaled - whole) - 0.5};
}

/// roundToFiveDecimals for every value, the rare ones included.
double roundToFiveDecimalsAnyValue(double value);

}  // namespace detail

/// The double nearest to `value` rounded to 5 decimal places (ties to the even last digit).
/// Exact: the decision is taken on the exact value of `value`, never on a rounded product.
/// The common case is decided here without a branch on the direction, which a column of
/// scores takes either way at random.
inline double roundToFiveDecimals(double value) {
  const double magnitude = std::fabs(value);
  if (magnitude < detail::kFastRoundingLimit) [[likely]] {
    const auto [scaled, whole, aboveHalf] = detail::scaleByFiveDecimals(magnitude);
    if (aboveHalf != 0) [[likely]] {
      // whole + 1 and 1e5 are exact doubles, so the quotient is the double nearest to the
      // rounded value.
      // The step up is 1 when aboveHalf is positive and 0 when it is negative: one less
      // its sign bit, which the compiler cannot turn into a branch as it does a condition.
      const auto negative = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(aboveHalf) >> 63);
      const double rounded = (whole + static_cast<double>(1 - negative)) / detail::kFiveDecimals;
      return value < 0 ? -rounded : rounded;
    }
  }
  return detail::roundToFiveDecimalsAnyValue(value);
}

}  // namespace qelvo
