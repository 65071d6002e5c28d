/*
 * Writes each record back as a CSV line with its class code added as the last field. Both entry
 * points share appendLines, which walks the records with one Cursor and pairs them with the codes
 * by position, so codes needs an entry for every record. They differ in the flush they pass: one
 * lets the text grow in memory, the other empties it into the output file block by block.
 */
#include "run/episode_writer.h"

#include <cstring>

#include "run/platform.h"

namespace qelvo {

namespace {

constexpr std::size_t kFlushSize = std::size_t{4} << 20;

bool needsQuotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

void appendField(std::string_view text, std::string& out) {
  if (!needsQuotes(text)) {
    out.append(text);
    return;
  }
  // A field that needs quotes has its inner quotes doubled, so a"b is written as "a""b" and reads
  // back unchanged.
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

/// Appends the grouped line of one record.
void appendLine(const EpisodeRecord& record, const ClassCode& code, std::string_view lineBreak,
                std::string& scratch, std::string& out) {
  if (record.isVerbatim()) {
    out.append(record.bytes());
  } else {
    // Rebuilding brings the line to exactly kFieldCount fields: a record with two fields too few
    // gains two commas, which keeps the class code in the same column. Quotes that a field does
    // not need are dropped.
    const RecordFields fields = record.fields(scratch);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (i != 0) out.push_back(',');
      if (fields[i]) appendField(*fields[i], out);
    }
  }
  out.push_back(',');
  out.append(code.view());
  out.append(lineBreak);
}

/// Appends every grouped line to `out`, handing `out` to `flush` whenever it has grown past
/// kFlushSize; stops early when `flush` returns false.
template <class Flush>
void appendLines(const EpisodeTable& records, std::span<const ClassCode> codes, std::string& out, Flush&& flush) {
  // Reused for every record, which works because a line is fully copied to out before the next
  // record is split.
  std::string scratch;
  if (records.hasByteOrderMark()) out.append("\xEF\xBB\xBF");
  const std::string_view lineBreak = records.lineBreak();
  EpisodeTable::Cursor cursor = records.cursor();
  for (std::size_t i = 0; i < records.size(); ++i) {
    appendLine(cursor.next(), codes[i], lineBreak, scratch, out);
    // Tested after a whole line, so a block can pass kFlushSize by part of a line but never splits
    // one.
    if (out.size() >= kFlushSize && !flush(out)) return;
  }
}

}  // namespace

void appendGroupedLines(const EpisodeTable& records, std::span<const ClassCode> codes, std::string& out) {
  appendLines(records, codes, out, [](std::string&) { return true; });
}

std::optional<RunError> writeGroupedFile(const EpisodeTable& records, std::span<const ClassCode> codes,
                                         const std::string& outputPath) {
  Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(outputPath);
  if (!file) return file.error();
  platform::AtomicFile& target = *file.value();

  std::string out;
  // The extra 64 KiB leaves room for the line that crosses the limit, so out seldom has to grow.
  out.reserve(kFlushSize + (std::size_t{1} << 16));
  appendLines(records, codes, out, [&target](std::string& chunk) {
    const bool written = target.write(chunk.data(), chunk.size());
    // Without this, out would stay above the limit and its old lines would be written again after
    // the next record.
    chunk.clear();
    return written;
  });
  // Writes the lines left since the last full block, which for a small file is all of them.
  target.write(out.data(), out.size());  // a failure is kept and reported by commit
  return target.commit();
}

}  // namespace qelvo
