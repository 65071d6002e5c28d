#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace qelvo {

/// A double or a missing value, in the space of a double (a quiet NaN marks "missing").
/// A missing value equals nothing, itself and 0 included, and every ordering comparison
/// with a missing side is false.
class OptionalDouble {
 public:
  constexpr OptionalDouble() = default;  // missing
  constexpr OptionalDouble(double v) : value_(v) {}  // NOLINT: a present value converts implicitly

  [[nodiscard]] bool hasValue() const { return !std::isnan(value_); }
  /// The number; only meaningful when hasValue().
  [[nodiscard]] constexpr double value() const { return value_; }

  friend bool operator==(OptionalDouble a, OptionalDouble b) { return a.value_ == b.value_; }
  friend bool operator<(OptionalDouble a, OptionalDouble b) { return a.value_ < b.value_; }
  friend bool operator>(OptionalDouble a, OptionalDouble b) { return a.value_ > b.value_; }
  friend bool operator<=(OptionalDouble a, OptionalDouble b) { return a.value_ <= b.value_; }
  friend bool operator>=(OptionalDouble a, OptionalDouble b) { return a.value_ >= b.value_; }

 private:
  double value_ = std::numeric_limits<double>::quiet_NaN();
};

/// A small whole number (0 to 254) or a missing value, in one byte. A missing value equals
/// no number, 0 included.
class OptionalStatus {
 public:
  constexpr OptionalStatus() = default;  // missing
  constexpr OptionalStatus(std::uint8_t v) : value_(v) {}  // NOLINT: a present value converts implicitly

  [[nodiscard]] constexpr bool hasValue() const { return value_ != kMissing; }
  [[nodiscard]] constexpr std::uint8_t value() const { return value_; }

  friend constexpr bool operator==(OptionalStatus a, int b) { return a.hasValue() && a.value_ == b; }
  friend constexpr bool operator==(OptionalStatus a, OptionalStatus b) {
    return a.hasValue() && b.hasValue() && a.value_ == b.value_;
  }

 private:
  static constexpr std::uint8_t kMissing = 0xFF;
  std::uint8_t value_ = kMissing;
};

}  // namespace qelvo
