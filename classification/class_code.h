#pragma once
#include <cstdint>
#include <string_view>

namespace qelvo {

/// A class code of up to five characters, held by value ("" until class codes are assigned).
class ClassCode {
 public:
  constexpr ClassCode() = default;
  constexpr explicit ClassCode(std::string_view text) {
    for (std::size_t i = 0; i < text.size() && i < sizeof(chars_); ++i) chars_[i] = text[i];
    size_ = static_cast<std::uint8_t>(text.size() < sizeof(chars_) ? text.size() : sizeof(chars_));
  }
  [[nodiscard]] constexpr std::string_view view() const { return {chars_, size_}; }
  friend constexpr bool operator==(const ClassCode& a, const ClassCode& b) { return a.view() == b.view(); }

 private:
  char chars_[5] = {};
  std::uint8_t size_ = 0;
};

}  // namespace qelvo
