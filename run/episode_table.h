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
  EpisodeTable() = default;

  [[nodiscard]] std::size_t size() const { return starts_.size(); }
  [[nodiscard]] EpisodeRecord record(std::size_t i) const {
    const std::uint32_t length = lengths_[i];
    return {std::string_view(buffer_.get() + starts_[i], length & kLengthMask),
            (length & kRewriteFlag) == 0};
  }
  /// True when the file began with a UTF-8 byte-order mark.
  [[nodiscard]] bool hasByteOrderMark() const { return hasByteOrderMark_; }
  /// The line break every grouped line ends with: "\r\n" when the file's first line
  /// break outside quotes is CR LF, otherwise "\n".
  [[nodiscard]] std::string_view lineBreak() const { return crlf_ ? "\r\n" : "\n"; }

 private:
  friend class EpisodeReader;
  static constexpr std::uint32_t kRewriteFlag = 0x80000000u;
  static constexpr std::uint32_t kLengthMask = 0x7FFFFFFFu;

  LargeBuffer buffer_;
  Column<std::uint64_t> starts_;
  Column<std::uint32_t> lengths_;  // kRewriteFlag marks a record that is not verbatim
  bool hasByteOrderMark_ = false;
  bool crlf_ = false;
};

}  // namespace qelvo
