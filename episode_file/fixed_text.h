#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace qelvo {

/// A text of at most N characters held by value, for codes and keys: no heap, trivially
/// copyable, so a column of them is one flat block. Longer texts are cut to N characters.
template <std::size_t N>
class FixedText {
 public:
  /// The most characters a text holds; view().data() always has room for this many.
  static constexpr std::size_t kMaxSize = N;

  constexpr FixedText() = default;
  constexpr explicit FixedText(std::string_view text) {
    size_ = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
    for (std::size_t i = 0; i < size_; ++i) chars_[i] = text[i];
  }
  /// The text of the first `size` bytes of `chars` (at most N), the first character in the
  /// lowest byte: made in registers, where the constructor above goes through memory one
  /// character at a time.
  static FixedText fromBytes(std::uint64_t chars, std::size_t size)
    requires(N < 8)
  {
    static_assert(sizeof(FixedText) == N + 1 && std::is_trivially_copyable_v<FixedText>,
                  "the characters and then the size, with no padding, copied as bytes");
    const std::size_t kept = size < N ? size : N;
    const std::uint64_t image = (chars & ((std::uint64_t{1} << (8 * kept)) - 1)) | std::uint64_t{kept} << (8 * N);
    FixedText text;
    std::memcpy(static_cast<void*>(&text), &image, sizeof text);  // the low bytes: x86 and ARM are little-endian
    return text;
  }
  [[nodiscard]] constexpr std::string_view view() const { return {chars_, size_}; }
  friend constexpr bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
  friend constexpr bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  char chars_[N] = {};
  std::uint8_t size_ = 0;
};

}  // namespace qelvo
