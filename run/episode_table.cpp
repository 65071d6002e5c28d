/*
 * Finds the records again in the file buffer and splits a record into its fields, relying on the
 * quoting that the reader has already checked. A Cursor starts from a stored offset and steps
 * forward, letting each record's stored kind decide how its end is found. Records are views into
 * the table's buffer, which must outlive them.
 */
#include "run/episode_table.h"

#include "run/record_bounds.h"

namespace qelvo {

RecordFields EpisodeRecord::fields(std::string& scratch) const {
  RecordFields fields{};  // every field missing until found
  scratch.clear();
  scratch.reserve(bytes_.size());  // unescaped texts never outgrow the record, so views stay valid
  const char* p = bytes_.data();
  const char* const end = p + bytes_.size();
  std::size_t index = 0;
  while (index < kFieldCount) {
    std::string_view text;
    if (p < end && *p == '"') {
      const char* q = p + 1;
      bool doubled = false;
      while (q < end) {
        if (*q == '"') {
          if (q + 1 < end && q[1] == '"') {
            doubled = true;
            q += 2;
            continue;
          }
          // A quote that is not doubled closes the field; commas and line breaks before it are
          // text.
          break;
        }
        ++q;
      }
      if (!doubled) {
        // With nothing to unescape, the view points straight into the record's bytes.
        text = std::string_view(p + 1, static_cast<std::size_t>(q - (p + 1)));
      } else {
        // Several fields of a record can share scratch, so this one's text begins where the last
        // one ended. The field "a""b" is stored as a"b. The next call with the same scratch
        // overwrites these texts.
        const std::size_t from = scratch.size();
        for (const char* c = p + 1; c < q; ++c) {
          scratch.push_back(*c);
          if (*c == '"') ++c;  // the second quote of a pair
        }
        text = std::string_view(scratch.data() + from, scratch.size() - from);
      }
      p = q < end ? q + 1 : end;
    } else {
      const char* q = p;
      while (q < end && *q != ',') ++q;
      text = std::string_view(p, static_cast<std::size_t>(q - p));
      p = q;
    }
    // An empty field counts as missing, whether it was written as nothing or as two quotes.
    if (!text.empty()) fields[index] = text;
    ++index;
    if (p >= end) break;
    ++p;  // the comma
  }
  return fields;
}

EpisodeTable::Cursor::Cursor(const EpisodeTable& table, std::size_t first)
    : table_(&table), dataEnd_(table.buffer_.get() + table.dataSize_), index_(first) {
  // An empty table has no stored start to read, so its cursor keeps a null position and next must
  // not be called on it.
  if (first >= table.size_) return;
  at_ = table.buffer_.get() + table.starts_[first / kStartEvery];
  // Rounds down to the record whose start is stored: for record 130, starts_[2] is the start of
  // record 128, and two steps follow.
  index_ = first / kStartEvery * kStartEvery;
  while (index_ < first) (void)next();
}

EpisodeRecord EpisodeTable::Cursor::next() {
  const Kind kind = table_->kind(index_++);
  const char* const start = at_;
  // A quoted record may hold line breaks inside its quotes, so the first one need not end it. The
  // other kinds can search without an end bound because line-break padding follows the data.
  const char* const end = kind == kQuoted ? quotedRecordEnd(start, dataEnd_) : findLineBreak(start);
  at_ = skipLineBreaks(end, dataEnd_);
  return {std::string_view(start, static_cast<std::size_t>(end - start)), kind == kVerbatim};
}

EpisodeRecord EpisodeTable::record(std::size_t i) const { return Cursor(*this, i).next(); }

EpisodeTable::Cursor EpisodeTable::cursor() const { return Cursor(*this, 0); }

}  // namespace qelvo
