#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qelvo {

/// A text of at most N characters held by value, for codes and keys: no heap, trivially
/// copyable, so a column of them is one flat block. Longer texts are cut to N characters.
template <std::size_t N>
class FixedText {
 public:
  constexpr FixedText() = default;
  constexpr explicit FixedText(std::string_view text) {
    size_ = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
    for (std::size_t i = 0; i < size_; ++i) chars_[i] = text[i];
  }
  [[nodiscard]] constexpr std::string_view view() const { return {chars_, size_}; }
  friend constexpr bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
  friend constexpr bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  char chars_[N] = {};
  std::uint8_t size_ = 0;
};

}  // namespace qelvo
