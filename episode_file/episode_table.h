#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "episode_file/code_columns.h"
#include "episode_file/colnames.h"
#include "episode_file/episode_source.h"
#include "episode_file/record_bounds.h"
#include "platform/column_memory.h"
#include "platform/run_error.h"

namespace qelvo {

/// A field as read: its text, or std::nullopt for a missing value.
using FieldText = std::optional<std::string_view>;
/// The 59 fields of one record, in colnames order.
using RecordFields = std::array<FieldText, kFieldCount>;

/// One record as read: a view of its bytes in a block of the file.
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

/// A copy of one record that holds its own bytes.
class StoredRecord {
 public:
  StoredRecord(std::string bytes, bool verbatim) : bytes_(std::move(bytes)), verbatim_(verbatim) {}
  [[nodiscard]] std::string_view bytes() const { return bytes_; }
  [[nodiscard]] bool isVerbatim() const { return verbatim_; }
  [[nodiscard]] RecordFields fields(std::string& scratch) const { return EpisodeRecord(bytes_, verbatim_).fields(scratch); }

 private:
  std::string bytes_;
  bool verbatim_;
};

/// The episode file as read: where its bytes come from, and where each record lies in them.
/// The bytes themselves are read again, in order, by a Walk. Never changed after reading.
class EpisodeTable {
 public:
  class Walk;

  EpisodeTable() = default;

  [[nodiscard]] std::size_t size() const { return size_; }
  /// A walk from the first record. A walk that reaches the last record checks, at its
  /// finish(), that the file still holds the bytes that were read.
  [[nodiscard]] Walk walk() const;
  /// A copy of record i (i < size()), found by a walk of up to 63 records from the nearest
  /// stored start: visit records in order with a Walk instead.
  [[nodiscard]] Result<StoredRecord> record(std::size_t i) const;
  /// True when the file began with a UTF-8 byte-order mark.
  [[nodiscard]] bool hasByteOrderMark() const { return hasByteOrderMark_; }
  /// The line break every grouped line ends with: "\r\n" when the file's first line
  /// break outside quotes is CR LF, otherwise "\n".
  [[nodiscard]] std::string_view lineBreak() const { return crlf_ ? "\r\n" : "\n"; }
  /// How many bytes reading took, and their digest: two readings of a file with the same
  /// size and digest read the same bytes.
  [[nodiscard]] std::uint64_t bytesRead() const { return bytesRead_; }
  [[nodiscard]] std::uint64_t contentDigest() const { return digest_; }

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

  std::shared_ptr<EpisodeSource> source_;
  std::size_t size_ = 0;
  Column<std::uint8_t> kinds_;    // record i at bit 2 * (i % 4) of byte i / 4
  Column<std::uint64_t> starts_;  // offset in the file of records 0, 64, 128, ...
  bool hasByteOrderMark_ = false;
  bool crlf_ = false;
  // What the reading pass saw: the number of bytes and their digest (see BlockReader).
  std::uint64_t bytesRead_ = 0;
  std::uint64_t digest_ = 0;
};

/// Visits the records of a table in order, each found from where the one before ended,
/// reading the file again block by block.
class EpisodeTable::Walk {
 public:
  /// The record at the walk, whose bytes stay valid until the next call; moves on. Call it
  /// at most size() times in all. std::nullopt when the file cannot be read again or no
  /// longer holds the records that were read: failure() then says why.
  [[nodiscard]] std::optional<EpisodeRecord> next() {
    return step([](const char*, const char*) {});
  }
  /// As next(), in a walk from the first record whose every step is taken by this call:
  /// also the physical line (1-based) on which the record starts, counted as the reader
  /// counts lines (LF, CR LF or a lone CR; empty lines and line breaks inside quoted fields
  /// included).
  struct LinedRecord {
    EpisodeRecord record;
    std::uint64_t line;
  };
  [[nodiscard]] std::optional<LinedRecord> nextWithLine();
  [[nodiscard]] const RunError& failure() const { return *failure_; }
  /// After the last record of a walk from the first: reads the rest of the file and fails
  /// unless every byte is the one that was read when the table was made.
  [[nodiscard]] std::optional<RunError> finish();

 private:
  friend class EpisodeTable;
  Walk(const EpisodeTable& table, std::size_t first);
  /// The step of next(), calling `skipped(from, to)` with every run of line breaks that it
  /// passes over. Inline, as next() is: the writer takes a step for every record.
  template <class Skipped>
  [[gnu::always_inline]] inline std::optional<EpisodeRecord> step(Skipped skipped);
  /// The seldom parts of a step, out of its way: reading the next block from `from` on, and
  /// failing on a file that holds fewer records than were read.
  void advanceBlock(const char* from);
  void fileChanged();

  const EpisodeTable* table_;
  BlockReader block_;
  LineBreakFinder findLineBreak_ = fastestLineBreakFinder();
  const char* at_;  // where the search for record index_ starts
  std::size_t index_;
  std::uint64_t line_ = 1;  // the line where at_ stands, kept by nextWithLine() only
  std::optional<RunError> failure_;
};

template <class Skipped>
std::optional<EpisodeRecord> EpisodeTable::Walk::step(Skipped skipped) {
  if (failure_) return std::nullopt;
  for (;;) {
    const char* const end = block_.end();
    const char* const start = skipLineBreaks(at_, end);  // empty lines hold no record
    skipped(at_, start);
    const Kind kind = table_->kind(index_);
    const char* const recordEnd = start == end         ? end
                                  : kind == kQuoted    ? quotedRecordEnd(start, end)
                                                       : findLineBreak_(start);
    if (recordEnd == end && !block_.final()) {
      // The record may go on in the next block.
      advanceBlock(start);
      if (failure_) return std::nullopt;
      continue;
    }
    if (start == end) {  // fewer records than were read
      fileChanged();
      return std::nullopt;
    }
    at_ = recordEnd;
    ++index_;
    return EpisodeRecord(std::string_view(start, static_cast<std::size_t>(recordEnd - start)), kind == kVerbatim);
  }
}

}  // namespace qelvo
