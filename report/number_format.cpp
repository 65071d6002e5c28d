/*
 * Turns numbers into text for reports without consulting the locale; timingLine puts its seconds
 * through shortestDecimal, so whole seconds still show a decimal point.
 */
#include "report/number_format.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace qelvo {

std::string shortestDecimal(double value) {
  char text[64];
  const double magnitude = std::fabs(value);
  const bool positional = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16) || !std::isfinite(value);
  const auto format = positional ? std::chars_format::fixed : std::chars_format::scientific;
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, format);
  std::string out(text, end);
  // Infinity and NaN leave here, or they would gain a ".0" below.
  if (!std::isfinite(value)) return out;
  const std::size_t exponent = out.find('e');
  const std::size_t mantissaEnd = exponent == std::string::npos ? out.size() : exponent;
  // The point goes before any exponent: 1e+16 becomes 1.0e+16, and 3 becomes 3.0.
  if (out.find('.') > mantissaEnd || out.find('.') == std::string::npos) out.insert(mantissaEnd, ".0");
  return out;
}

std::string withThousandsSeparators(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234567 gets one at i = 1 and i =
    // 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string timingLine(std::size_t records, double seconds) {
  return "Grouping " + std::to_string(records) + " recordsin " + shortestDecimal(seconds) + "  sec";
}

double wallClockSeconds() {
  using namespace std::chrono;
  // The system clock can be adjusted, so a difference between two readings may even be negative.
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace qelvo
