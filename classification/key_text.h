#pragma once
#include <cstdint>
#include <string_view>

namespace qelvo {

/// A key of the weight table as text (up to four characters), held by value.
class KeyText {
 public:
  constexpr KeyText() = default;
  constexpr explicit KeyText(std::string_view text) {
    size_ = static_cast<std::uint8_t>(text.size() < sizeof(chars_) ? text.size() : sizeof(chars_));
    for (std::size_t i = 0; i < size_; ++i) chars_[i] = text[i];
  }
  [[nodiscard]] constexpr std::string_view view() const { return {chars_, size_}; }
  friend constexpr bool operator==(const KeyText& key, std::string_view text) { return key.view() == text; }

 private:
  char chars_[4] = {};
  std::uint8_t size_ = 0;
};

}  // namespace qelvo
