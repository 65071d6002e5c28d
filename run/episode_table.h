#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/code_columns.h"
#include "run/colnames.h"
#include "run/large_buffer.h"

namespace qelvo {

/// A field as read: its text, or std::nullopt for a missing value.
using FieldText = std::optional<std::string_view>;
/// The 59 fields of one record, in colnames order.
using RecordFields = std::array<FieldText, kFieldCount>;

/// One record as read: a view of its bytes in the file buffer.
class EpisodeRecord {
 public:
  EpisodeRecord(std::string_view bytes, bool verbatim) : bytes_(bytes), verbatim_(verbatim) {}

  /// The record's bytes in the file, without the line break that ends it.
  [[nodiscard]] std::string_view bytes() const { return bytes_; }
  /// True when the record has exactly 59 fields and no double quote, so that its bytes
  /// are, unchanged, the first 59 fields of its grouped line.
  [[nodiscard]] bool isVerbatim() const { return verbatim_; }
  /// The 59 field texts. A field that held doubled quotes is unescaped into `scratch`,
  /// which must outlive the returned views and is not touched again by this call.
  [[nodiscard]] RecordFields fields(std::string& scratch) const;

 private:
  std::string_view bytes_;
  bool verbatim_;
};

/// The episode file as read: the whole file in one buffer and where each record lies in it.
/// Never changed after reading.
class EpisodeTable {
 public:
  class Cursor;

  EpisodeTable() = default;

  [[nodiscard]] std::size_t size() const { return size_; }
  /// Record i (i < size()). Walks up to 63 records from the nearest index entry: visit
  /// records in order with a Cursor instead.
  [[nodiscard]] EpisodeRecord record(std::size_t i) const;
  /// A cursor on the first record.
  [[nodiscard]] Cursor cursor() const;
  /// True when the file began with a UTF-8 byte-order mark.
  [[nodiscard]] bool hasByteOrderMark() const { return hasByteOrderMark_; }
  /// The line break every grouped line ends with: "\r\n" when the file's first line
  /// break outside quotes is CR LF, otherwise "\n".
  [[nodiscard]] std::string_view lineBreak() const { return crlf_ ? "\r\n" : "\n"; }

 private:
  friend class EpisodeReader;

  /// What the walk needs to know of a record, in 2 bits.
  enum Kind : std::uint8_t {
    kVerbatim = 0,  // 59 fields, no double quote: ends at its first line break
    kPlain = 1,     // no double quote, another number of fields: ends at its first line break
    kQuoted = 2,    // a double quote somewhere: ends where the quoting rules say
  };
  static constexpr std::size_t kStartEvery = 64;  // records between stored starts
  static constexpr std::size_t kKindsPerByte = 4;

  /// Appends the next record: its kind and, for every 64th record, its start.
  void add(std::uint64_t start, Kind kind) {
    if (size_ % kStartEvery == 0) starts_.push_back(start);
    if (size_ % kKindsPerByte == 0) kinds_.push_back(0);
    kinds_.back() = static_cast<std::uint8_t>(kinds_.back() | kind << (size_ % kKindsPerByte * 2));
    ++size_;
  }
  [[nodiscard]] Kind kind(std::size_t i) const {
    return static_cast<Kind>((kinds_[i / kKindsPerByte] >> (i % kKindsPerByte * 2)) & 3);
  }

  LargeBuffer buffer_;  // the data, then line-break padding
  std::size_t dataSize_ = 0;
  std::size_t size_ = 0;
  Column<std::uint8_t> kinds_;    // record i at bit 2 * (i % 4) of byte i / 4
  Column<std::uint64_t> starts_;  // offset in buffer_ of records 0, 64, 128, ...
  bool hasByteOrderMark_ = false;
  bool crlf_ = false;
};

/// Visits the records of a table in order, each found from where the one before ended.
class EpisodeTable::Cursor {
 public:
  /// The record at the cursor; moves the cursor to the next one. Call it at most size()
  /// times in all.
  [[nodiscard]] EpisodeRecord next();

 private:
  friend class EpisodeTable;
  Cursor(const EpisodeTable& table, std::size_t first);

  const EpisodeTable* table_;
  const char* dataEnd_;
  const char* at_ = nullptr;  // start of record index_
  std::size_t index_;
};

}  // namespace qelvo
