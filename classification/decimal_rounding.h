#pragma once

namespace qelvo {

/// The double nearest to `value` rounded to 5 decimal places (ties to the even last digit).
/// Exact: the decision is taken on the exact value of `value`, never on a rounded product.
double roundToFiveDecimals(double value);

}  // namespace qelvo
