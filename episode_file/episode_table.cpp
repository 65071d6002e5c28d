#include "episode_file/episode_table.h"

#include <algorithm>

#include "episode_file/line_breaks.h"
#include "episode_file/record_bounds.h"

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
          break;
        }
        ++q;
      }
      if (!doubled) {
        text = std::string_view(p + 1, static_cast<std::size_t>(q - (p + 1)));
      } else {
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
    if (!text.empty()) fields[index] = text;
    ++index;
    if (p >= end) break;
    ++p;  // the comma
  }
  return fields;
}

namespace {

RunError changedError(const std::string& name) {
  return RunError{name, 0, "the file changed while it was being grouped; run again when no other program is "
                           "writing to it"};
}

}  // namespace

EpisodeTable::Walk::Walk(const EpisodeTable& table, std::size_t first)
    // A walk from the first record reads the file from its first byte, so that finish()
    // can compare every byte with what the reading pass saw.
    : table_(&table),
      block_(*table.source_, first == 0 ? 0 : table.starts_[first / kStartEvery], first == 0),
      at_(block_.begin()),
      index_(first / kStartEvery * kStartEvery) {
  if (first == 0 && table.hasByteOrderMark_) {
    // The first block holds the mark whole (kMinBlockSize).
    if (!block_.final()) failure_ = block_.advance(block_.end());
    at_ = std::min(block_.begin() + 3, block_.end());
  }
  while (index_ < first && !failure_) {
    if (!next()) break;
  }
}

void EpisodeTable::Walk::advanceBlock(const char* from) {
  failure_ = block_.advance(from);
  at_ = block_.begin();
}

void EpisodeTable::Walk::fileChanged() { failure_ = changedError(table_->source_->name()); }

std::optional<EpisodeTable::Walk::LinedRecord> EpisodeTable::Walk::nextWithLine() {
  // A run of line breaks that reaches the end of a block goes on at the start of the next:
  // a CR that ends the one and an LF that starts the other are one line break.
  bool crBefore = false;
  std::optional<EpisodeRecord> record = step([&](const char* from, const char* to) {
    if (from == to) return;
    line_ += countLineBreaks(from, to) - (crBefore && *from == '\n' ? 1 : 0);
    crBefore = to[-1] == '\r';
  });
  if (!record) return std::nullopt;
  const std::uint64_t line = line_;
  // Only a quoted field holds a line break inside a record.
  if (table_->kind(index_ - 1) == kQuoted) {
    line_ += countLineBreaks(record->bytes().data(), record->bytes().data() + record->bytes().size());
  }
  return LinedRecord{*record, line};
}

std::optional<RunError> EpisodeTable::Walk::finish() {
  if (failure_) return failure_;
  if (table_->source_->whole() != nullptr) return std::nullopt;  // content in memory does not change
  while (!block_.final()) {
    if (std::optional<RunError> failure = block_.advance(block_.end())) return failure;
  }
  if (block_.bytesRead() != table_->bytesRead_ || block_.digest() != table_->digest_) {
    return changedError(table_->source_->name());
  }
  return std::nullopt;
}

EpisodeTable::Walk EpisodeTable::walk() const { return Walk(*this, 0); }

Result<StoredRecord> EpisodeTable::record(std::size_t i) const {
  Walk walk(*this, i);
  std::optional<EpisodeRecord> record = walk.next();
  if (!record) return walk.failure();
  return StoredRecord(std::string(record->bytes()), record->isVerbatim());
}

}  // namespace qelvo
