#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qelvo {

/// The shortest decimal text that reads back as `value`, always with a decimal point and a
/// digit after it ("3.0"), positional from 0.0001 up to below 1e16, exponent form outside.
std::string shortestDecimal(double value);

/// `value` for a reader, its digits in groups of three: "1,234,567".
std::string withThousandsSeparators(std::uint64_t value);

/// "Grouping <records> recordsin <seconds>  sec".
std::string timingLine(std::size_t records, double seconds);

/// Wall-clock time in seconds.
double wallClockSeconds();

}  // namespace qelvo
