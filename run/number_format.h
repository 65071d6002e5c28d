#pragma once
#include <cstddef>
#include <string>

namespace qelvo {

/// The shortest decimal text that reads back as `value`, always with a decimal point and a
/// digit after it ("3.0"), positional from 0.0001 up to below 1e16, exponent form outside.
std::string shortestDecimal(double value);

/// "Grouping <records> recordsin <seconds>  sec".
std::string timingLine(std::size_t records, double seconds);

/// Wall-clock time in seconds.
double wallClockSeconds();

}  // namespace qelvo
