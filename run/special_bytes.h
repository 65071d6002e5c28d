#pragma once
// Finds the next comma, double quote, CR or LF in a buffer, 64 bytes at a time.
#include <cstddef>
#include <cstdint>

#include "run/byte_masks.h"

namespace qelvo {

/// Scans a buffer whose readable bytes extend at least 63 bytes past `end` (the reader pads
/// its buffer), keeping the bit mask of special bytes of one 64-byte block at a time.
class SpecialBytes {
 public:
  explicit SpecialBytes(const char* begin) : begin_(begin) { load(0); }

  /// Moves to `from`: the next pop() returns the first special byte at or after it.
  void seek(std::size_t from) {
    if (from - base_ >= 64) load(from & ~std::size_t{63});
    mask_ &= ~std::uint64_t{0} << (from - base_);
  }

  /// Hands the position of every comma from here to the next double quote, CR or LF to
  /// `onComma`, in order, and returns the position of that byte; moves past it. Commas come
  /// in runs between the bytes that end or interrupt a plain record, so this loop does not
  /// look at each comma's byte again.
  template <class OnComma>
  std::size_t popCommasUntilStop(OnComma&& onComma) {
    for (;;) {
      const std::uint64_t stops = mask_ & stops_;
      std::uint64_t commas = stops != 0 ? mask_ & ((stops & (0 - stops)) - 1) : mask_;
      mask_ &= ~commas;
      for (; commas != 0; commas &= commas - 1) onComma(base_ + countTrailingZeros(commas));
      if (stops != 0) {
        mask_ &= mask_ - 1;  // the stop, now the lowest special byte left
        return base_ + countTrailingZeros(stops);
      }
      load(base_ + 64);
    }
  }

  /// Position (from the buffer's start) of the next special byte; moves past it.
  std::size_t pop() {
    while (mask_ == 0) load(base_ + 64);
    const std::size_t at = base_ + countTrailingZeros(mask_);
    mask_ &= mask_ - 1;
    return at;
  }

 private:
  void load(std::size_t base) {
    base_ = base;
    const char* const block = begin_ + base;
    stops_ = byteMask64<'"', '\r', '\n'>(block);
    mask_ = byteMask64<','>(block) | stops_;
  }

  static std::size_t countTrailingZeros(std::uint64_t mask) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<std::size_t>(__builtin_ctzll(mask));
#else
    std::size_t n = 0;
    while ((mask & 1) == 0) {
      mask >>= 1;
      ++n;
    }
    return n;
#endif
  }

  const char* begin_;
  std::size_t base_ = 0;
  std::uint64_t mask_ = 0;   // special bytes of the block not yet popped
  std::uint64_t stops_ = 0;  // the double quotes, CRs and LFs of the block
};

}  // namespace qelvo
