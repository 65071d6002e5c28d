#pragma once
#include <cstddef>
#include <memory>
#include <span>

#include "run/colnames.h"
#include "run/large_buffer.h"

namespace qelvo {

/// The coded and item fields (1 to 58) of every record, one byte per record, one column
/// per field, in one allocation. Before normalisation a byte is the field's text when
/// that text is exactly one byte long and 0 otherwise (missing, empty or longer): every
/// valid code is one character, so nothing that normalisation reads is lost. After
/// normalisation every byte is a valid code character or '9'.
class CodeColumns {
 public:
  CodeColumns() = default;
  /// Columns for up to `capacity` records; the contents start undefined.
  explicit CodeColumns(std::size_t capacity)
      : capacity_(capacity),
        bytes_(allocateLarge(capacity * (kFieldCount - 1) + 1)) {}

  /// Column of field f (1 to 58), `rows` bytes.
  [[nodiscard]] std::span<char> column(std::size_t f) {
    return {bytes_.get() + (f - 1) * capacity_, rows_};
  }
  [[nodiscard]] std::span<const char> column(std::size_t f) const {
    return {bytes_.get() + (f - 1) * capacity_, rows_};
  }
  /// Byte of field f (1 to 58) of record r.
  [[nodiscard]] char& at(std::size_t f, std::size_t r) { return bytes_[(f - 1) * capacity_ + r]; }
  [[nodiscard]] char at(std::size_t f, std::size_t r) const { return bytes_[(f - 1) * capacity_ + r]; }

  /// Gives the memory of fields `first` to `last` (1 to 58) back once no stage reads them
  /// any more; afterwards they read as 0 bytes.
  void release(std::size_t first, std::size_t last) {
    releasePages(bytes_.get() + (first - 1) * capacity_, (last - first + 1) * capacity_);
  }

  [[nodiscard]] std::size_t rows() const { return rows_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  void setRows(std::size_t rows) { rows_ = rows; }

 private:
  std::size_t capacity_ = 0;
  std::size_t rows_ = 0;
  LargeBuffer bytes_;
};

}  // namespace qelvo
