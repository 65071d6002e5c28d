#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "episode_file/colnames.h"
#include "platform/column_memory.h"

namespace qelvo {

/// The coded and item fields (1 to 58) of every record, two fields to a byte, in 29 byte
/// columns of one byte per record, in one allocation. Field f lies in byte column
/// (f - 1) / 2: in its low half when f is odd, in its high half when f is even.
///
/// Every code of an episode file is one digit, so a half byte keeps all that the stages
/// read: the digit's value (0 to 9) when the field's text is exactly one digit, kMissing
/// for a missing value (an empty field, or one the record lacks), and kNotDigit for any
/// other text (longer, or one byte that is no digit). Both grade as invalid codes; the run's
/// summary tells them apart. After normalisation every field holds the value of a valid
/// code, or 9.
class CodeColumns {
 public:
  static constexpr std::uint8_t kNotDigit = 0x0F;
  static constexpr std::uint8_t kMissing = 0x0E;
  static constexpr std::size_t kByteColumns = kFieldCount / 2;  // fields 1 to 58

  /// The half-byte value of every byte as a one-byte field text.
  static constexpr std::array<std::uint8_t, 256> kDigitOf = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::uint8_t& value : table) value = kNotDigit;
    for (int d = 0; d <= 9; ++d) table['0' + d] = static_cast<std::uint8_t>(d);
    return table;
  }();

  /// Byte column of field f (1 to 58), and the shift of its half within the byte.
  static constexpr std::size_t byteColumnOf(std::size_t f) { return (f - 1) / 2; }
  static constexpr unsigned shiftOf(std::size_t f) { return (f - 1) % 2 * 4; }

  CodeColumns() = default;
  /// Columns for up to `capacity` records, from `memory`; the contents start undefined.
  explicit CodeColumns(std::size_t capacity, std::pmr::memory_resource& memory = ColumnMemory::system())
      : capacity_(capacity), bytes_(capacity * kByteColumns + 1, memory) {}

  /// Byte column c (0 to 28), `rows` bytes.
  [[nodiscard]] std::span<std::uint8_t> byteColumn(std::size_t c) {
    return {bytes_.get() + c * capacity_, rows_};
  }
  [[nodiscard]] std::span<const std::uint8_t> byteColumn(std::size_t c) const {
    return {bytes_.get() + c * capacity_, rows_};
  }

  /// Half-byte value of field f (1 to 58) of record r.
  [[nodiscard]] std::uint8_t digit(std::size_t f, std::size_t r) const {
    return static_cast<std::uint8_t>((bytes_[byteColumnOf(f) * capacity_ + r] >> shiftOf(f)) & 0x0F);
  }
  void setDigit(std::size_t f, std::size_t r, std::uint8_t value) {
    std::uint8_t& byte = bytes_[byteColumnOf(f) * capacity_ + r];
    byte = static_cast<std::uint8_t>((byte & ~(0x0F << shiftOf(f))) | (value << shiftOf(f)));
  }
  /// Field f of record r as a one-character code: '0' to '9', or 0 for kMissing and
  /// kNotDigit.
  [[nodiscard]] char code(std::size_t f, std::size_t r) const {
    const std::uint8_t value = digit(f, r);
    return value > 9 ? '\0' : static_cast<char>('0' + value);
  }
  /// Sets field f of record r from a one-byte text.
  void setCode(std::size_t f, std::size_t r, char text) {
    setDigit(f, r, kDigitOf[static_cast<unsigned char>(text)]);
  }

  /// Lends the memory of the byte columns that hold only fields from `first` to `last`
  /// (1 to 58), once no stage reads them any more, to the next large column made through
  /// `memory` (see ColumnMemory::lend), when these columns come from it; those fields read
  /// as anything afterwards. A column that takes it must be gone before these columns are.
  void lend(std::size_t first, std::size_t last, ColumnMemory& memory) {
    if (bytes_.memory() != &memory) return;
    const std::size_t from = byteColumnOf(first) + (shiftOf(first) == 0 ? 0 : 1);
    const std::size_t to = byteColumnOf(last) + (shiftOf(last) == 0 ? 0 : 1);  // one past
    if (to > from) memory.lend(reinterpret_cast<char*>(bytes_.get()) + from * capacity_, (to - from) * capacity_);
  }

  [[nodiscard]] std::size_t rows() const { return rows_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  void setRows(std::size_t rows) { rows_ = rows; }
  /// Moves the first `rows` records into new columns for up to `capacity` records.
  void grow(std::size_t rows, std::size_t capacity) {
    Bytes grown(capacity * kByteColumns + 1, *bytes_.memory());
    for (std::size_t c = 0; c < kByteColumns; ++c) {
      std::copy_n(bytes_.get() + c * capacity_, rows, grown.get() + c * capacity);
    }
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }

 private:
  /// The block of all columns, read as unsigned bytes, and the memory it comes from.
  class Bytes {
   public:
    Bytes() = default;
    Bytes(std::size_t size, std::pmr::memory_resource& memory)
        : memory_(&memory), data_(static_cast<std::uint8_t*>(memory.allocate(size))), size_(size) {}
    Bytes(Bytes&& other) noexcept
        : memory_(other.memory_), data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Bytes& operator=(Bytes&& other) noexcept {
      if (this != &other) {
        release();
        memory_ = other.memory_;
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
      }
      return *this;
    }
    ~Bytes() { release(); }

    std::uint8_t* get() const { return data_; }
    std::uint8_t& operator[](std::size_t i) const { return data_[i]; }
    [[nodiscard]] std::pmr::memory_resource* memory() const { return memory_; }

   private:
    void release() noexcept {
      if (data_ != nullptr) memory_->deallocate(data_, size_);
    }
    std::pmr::memory_resource* memory_ = &ColumnMemory::system();
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
  };
  std::size_t capacity_ = 0;
  std::size_t rows_ = 0;
  Bytes bytes_;
};

}  // namespace qelvo
