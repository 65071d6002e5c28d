#include "episode_file/episode_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "episode_file/csv_field.h"
#include "episode_file/record_bounds.h"
#include "platform/column_memory.h"
#include "platform/platform.h"
#include "platform/sha256_thread.h"

namespace qelvo {

namespace {

/// The writer's block: one huge page where the system has them, which spares a page fault
/// per 4 KB on every run. It is written out once fewer than 64 KB of it are left.
constexpr std::size_t kBlockSize = std::size_t{2} << 20;
constexpr std::size_t kFlushSize = kBlockSize - (std::size_t{64} << 10);

/// The writer's block: appends without the bookkeeping of a string, a verbatim line in three
/// copies of fixed or known length. Grows for a line longer than what is left of it.
class BlockText {
 public:
  BlockText(std::size_t capacity, std::pmr::memory_resource& memory) : bytes_(capacity, memory) {}

  [[nodiscard]] const char* data() const { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void swap(BlockText& other) noexcept {
    bytes_.swap(other.bytes_);
    std::swap(size_, other.size_);
  }

  void append(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  void push_back(char c) {
    *room(1) = c;
    ++size_;
  }
  /// `bytes`, a comma, the code and the line break.
  void appendLine(std::string_view bytes, const ClassCode& code, std::string_view lineBreak) {
    char* at = room(bytes.size() + kLineEndRoom);
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
    *at++ = ',';
    // A code's characters in one copy of fixed length; only the code's own count is kept.
    std::memcpy(at, code.view().data(), ClassCode::kMaxSize);
    at += code.view().size();
    at[0] = lineBreak[0];
    if (lineBreak.size() == 2) at[1] = lineBreak[1];
    size_ = static_cast<std::size_t>(at + lineBreak.size() - bytes_.data());
  }

 private:
  static constexpr std::size_t kLineEndRoom = 1 + ClassCode::kMaxSize + 2;

  /// Where `n` more bytes go; makes room for them.
  char* room(std::size_t n) {
    if (bytes_.size() - size_ < n) {
      Column<char> grown(std::max(2 * bytes_.size(), size_ + n), bytes_.get_allocator());
      std::memcpy(grown.data(), bytes_.data(), size_);
      bytes_.swap(grown);
    }
    return bytes_.data() + size_;
  }

  Column<char> bytes_;
  std::size_t size_ = 0;
};

/// The grouped line of a verbatim record: its bytes, a comma, the code and the line break.
void appendVerbatimLine(std::string_view bytes, const ClassCode& code, std::string_view lineBreak, BlockText& out) {
  out.appendLine(bytes, code, lineBreak);
}
void appendVerbatimLine(std::string_view bytes, const ClassCode& code, std::string_view lineBreak, std::string& out) {
  out.append(bytes);
  out.push_back(',');
  out.append(code.view());
  out.append(lineBreak);
}

/// Appends the grouped line of a record that is not verbatim: its fields one by one, quoted
/// where they need it. Out of the way of the verbatim lines, most of a file.
template <class Text>
[[gnu::noinline]] void appendRebuiltLine(const EpisodeRecord& record, const ClassCode& code,
                                         std::string_view lineBreak, std::string& scratch, Text& out) {
  const RecordFields fields = record.fields(scratch);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (i != 0) out.push_back(',');
    if (fields[i]) appendCsvField(*fields[i], out);
  }
  out.push_back(',');
  out.append(code.view());
  out.append(lineBreak);
}

/// The number of fields of `bytes`, a record with double quotes, when the record's grouped
/// line holds it as it stands: each quoted field holds a byte that needs the quotes (and its
/// quotes inside doubled, as they must be), no unquoted field holds a quote, and there are
/// at most kFieldCount fields. 0 otherwise.
std::size_t fieldsWrittenAsRead(std::string_view bytes) {
  const FieldWalk walk = walkFields(bytes, [fields = std::size_t{0}](std::string_view text, bool quoted) mutable {
    if (++fields > kFieldCount) return false;
    // Unless its value holds a byte that needs quotes (a doubled quote among them), a quoted
    // field is written without them; an unquoted field that holds a quote is written quoted.
    return quoted ? needsQuotes(text) : std::find(text.begin(), text.end(), '"') == text.end();
  });
  return walk.whole ? walk.fields : 0;
}

/// Appends the grouped line of a record of `fields` fields (at most kFieldCount), each of
/// which is written as it stands (see fieldsWrittenAsRead): its bytes and an empty field for
/// each field it lacks.
template <class Text>
[[gnu::noinline]] void appendPaddedLine(std::string_view bytes, std::size_t fields, const ClassCode& code,
                                        std::string_view lineBreak, Text& out) {
  static constexpr std::string_view kCommas = ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,";
  static_assert(kCommas.size() >= kFieldCount);
  out.append(bytes);
  out.append(kCommas.substr(0, kFieldCount - fields));
  out.push_back(',');
  out.append(code.view());
  out.append(lineBreak);
}

/// Appends the grouped line of one record.
template <class Text>
[[gnu::always_inline]] inline void appendLine(const EpisodeRecord& record, const ClassCode& code,
                                              std::string_view lineBreak, std::string& scratch, Text& out) {
  const std::string_view bytes = record.bytes();
  if (record.isVerbatim()) {
    appendVerbatimLine(bytes, code, lineBreak, out);
    return;
  }
  // A record whose fields are written as they were read (most records that are not
  // verbatim) keeps its bytes; the others are written field by field.
  const std::size_t fields =
      bytes.find('"') == std::string_view::npos ? fieldsOfRecord(bytes) : fieldsWrittenAsRead(bytes);
  if (fields != 0 && fields <= kFieldCount) return appendPaddedLine(bytes, fields, code, lineBreak, out);
  appendRebuiltLine(record, code, lineBreak, scratch, out);
}

/// Appends every grouped line to `out`, handing `out` to `flush` whenever it has grown past
/// kFlushSize; stops early when `flush` returns false. Shows each record to `visitor`, when
/// there is one. Fails when the episode file cannot be read again or has changed since it
/// was read.
template <class Text, class Flush>
std::optional<RunError> appendLines(const EpisodeTable& records, std::span<const ClassCode> codes, Text& out,
                                    Flush&& flush, RecordVisitor* visitor = nullptr) {
  std::string scratch;
  if (records.hasByteOrderMark()) out.append("\xEF\xBB\xBF");
  const std::string_view lineBreak = records.lineBreak();
  EpisodeTable::Walk walk = records.walk();
  if (visitor == nullptr || !visitor->needsLines()) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::optional<EpisodeRecord> record = walk.next();
      if (!record) return walk.failure();
      appendLine(*record, codes[i], lineBreak, scratch, out);
      if (visitor != nullptr) visitor->visit(i, 0, *record);
      if (out.size() >= kFlushSize && !flush(out)) return std::nullopt;
    }
  } else {
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
      if (!lined) return walk.failure();
      appendLine(lined->record, codes[i], lineBreak, scratch, out);
      visitor->visit(i, lined->line, lined->record);
      if (out.size() >= kFlushSize && !flush(out)) return std::nullopt;
    }
  }
  std::optional<RunError> failure = walk.finish();
  if (!failure && visitor != nullptr) visitor->end();
  return failure;
}

}  // namespace

std::optional<RunError> appendGroupedLines(const EpisodeTable& records, std::span<const ClassCode> codes,
                                           std::string& out) {
  return appendLines(records, codes, out, [](std::string&) { return true; });
}

std::optional<RunError> writeGroupedFile(const EpisodeTable& records, std::span<const ClassCode> codes,
                                         const std::string& outputPath, std::pmr::memory_resource& memory,
                                         platform::FileFacts* digest, RecordVisitor* visitor, platform::FileSet* set) {
  Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(outputPath);
  if (!file) return file.error();
  platform::AtomicFile& target = *file.value();

  BlockText out(kBlockSize, memory);
  // With a digest, a written block is hashed on the digest's thread while the lines go on
  // into a second block; hand() waits until the block handed before is done with, so the
  // two blocks take turns. Declared after the blocks, the thread ends before they go.
  std::optional<BlockText> spare;
  std::optional<platform::Sha256Thread> sha256;
  if (digest != nullptr) {
    spare.emplace(kBlockSize, memory);
    sha256.emplace();
  }
  // A failed write is kept by the file and reported by commit; a failed read ends the run
  // here, and the temporary file goes with `file`.
  if (std::optional<RunError> failure = appendLines(records, codes, out, [&](BlockText& chunk) {
        const bool written = target.write(chunk.data(), chunk.size());
        if (sha256) {
          sha256->hand(chunk.data(), chunk.size());
          chunk.swap(*spare);  // the block just handed becomes the spare; the other is free
        }
        chunk.clear();
        return written;
      }, visitor)) {
    return failure;
  }
  target.write(out.data(), out.size());
  if (sha256) {
    // Before the file takes its name: a file whose digest failed is not left behind.
    sha256->hand(out.data(), out.size());
    const std::optional<platform::Sha256Digest> sum = sha256->finish();
    if (!sum) return platform::digestFailed(outputPath);
    digest->path = outputPath;
    digest->sha256 = platform::hexText(*sum);
    digest->bytes = sha256->bytes();
  }
  if (set == nullptr) {
    if (std::optional<RunError> failure = target.commit()) return failure;
    if (digest != nullptr) *digest = platform::factsOfFile(outputPath, digest->bytes, std::move(digest->sha256));
    return std::nullopt;
  }
  // Complete on the disk now, so that a full disk is told of this file, before the others;
  // its facts from where it waits for its name.
  if (std::optional<RunError> failure = target.finish()) return failure;
  if (digest != nullptr) {
    *digest = platform::factsOfFile(outputPath, digest->bytes, std::move(digest->sha256), target.temporaryPath());
  }
  set->add(std::move(file.value()));
  return std::nullopt;
}

}  // namespace qelvo
