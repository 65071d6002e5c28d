#include "run/episode_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "run/platform.h"

namespace qelvo {

namespace {

// Bytes after the file's end: a line break that stops every scan at the end without a
// bounds test in the inner loops.
constexpr std::size_t kPadding = 64;

enum ByteClass : unsigned char { kPlain = 0, kComma, kLineBreak, kQuote };

constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> table{};
  table[','] = kComma;
  table['\r'] = kLineBreak;
  table['\n'] = kLineBreak;
  table['"'] = kQuote;
  return table;
}();

/// An upper bound of the number of records: one per line break, plus one.
std::size_t countLinesUpperBound(const char* begin, const char* end) {
  std::size_t breaks = 0;
  for (const char* p = begin; p < end; ++p) breaks += static_cast<std::size_t>(*p == '\n') + (*p == '\r');
  return breaks + 1;
}

/// Counts the line breaks (LF, CR LF or a lone CR) in [begin, end).
std::uint64_t countLineBreaks(const char* begin, const char* end) {
  std::uint64_t lines = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '\n') ++lines;
    else if (*p == '\r' && (p + 1 == end || p[1] != '\n')) ++lines;
  }
  return lines;
}

}  // namespace

/// Scans the buffer once: record boundaries, field counts, quoting errors, and the
/// single-byte form of fields 1 to 58.
class EpisodeReader {
 public:
  static Result<EpisodeFile> parse(std::unique_ptr<char[]> buffer, std::size_t size, const std::string& name);
};

Result<EpisodeFile> EpisodeReader::parse(std::unique_ptr<char[]> buffer, std::size_t size,
                                         const std::string& name) {
  char* const data = buffer.get();
  std::memset(data + size, '\n', kPadding);

  EpisodeFile file;
  EpisodeTable& table = file.records;
  const char* p = data;
  const char* const end = data + size;
  // A UTF-16 (or UTF-32) file would read as fields full of NUL bytes that match no code:
  // every record would be graded as invalid instead of the file being refused.
  if (size >= 2 && (std::memcmp(data, "\xFF\xFE", 2) == 0 || std::memcmp(data, "\xFE\xFF", 2) == 0)) {
    return RunError{name, 1, "the file is saved as UTF-16 or UTF-32 (Unicode text); save it as CSV in UTF-8 "
                             "and run again"};
  }
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
    table.hasByteOrderMark_ = true;
    p += 3;
  }
  const std::size_t capacity = countLinesUpperBound(p, end);
  file.codes = CodeColumns(capacity);
  table.starts_.reserve(capacity);
  table.lengths_.reserve(capacity);
  CodeColumns& codes = file.codes;
  const std::size_t stride = codes.capacity();
  char* const codeBase = &codes.at(1, 0);

  bool lineBreakSeen = false;
  std::uint64_t line = 1;  // physical line where the scan stands
  std::size_t row = 0;

  while (p < end) {
    // An empty line (nothing between two line breaks) holds no record.
    if (*p == '\n' || *p == '\r') {
      if (!lineBreakSeen) {
        table.crlf_ = *p == '\r' && p + 1 < end && p[1] == '\n';
        lineBreakSeen = true;
      }
      p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
      ++line;
      continue;
    }

    const char* const recordStart = p;
    const std::uint64_t recordLine = line;
    bool rewrite = false;
    std::size_t fieldIndex = 0;
    char* const code = codeBase + row;  // field f (1 to 58) is at code[(f - 1) * stride]

    for (;;) {
      const char* const fieldStart = p;
      std::size_t length;
      if (*p == '"') {
        rewrite = true;
        const char* q = p + 1;
        for (;;) {
          q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
          if (q == nullptr) {
            return RunError{name, line + countLineBreaks(recordStart, fieldStart),
                            "a quoted field has no closing double quote; add the missing quote or remove the "
                            "opening one"};
          }
          if (q + 1 < end && q[1] == '"') {
            q += 2;
            continue;
          }
          break;
        }
        // Text inside the quotes; one byte long exactly when it is one byte, or "" for '"'.
        length = static_cast<std::size_t>(q - (p + 1));
        const char single = length == 1 ? p[1] : 0;
        p = q + 1;
        if (kByteClass[static_cast<unsigned char>(*p)] != kComma && *p != '\r' && *p != '\n') {
          return RunError{name, line + countLineBreaks(recordStart, p),
                          "text follows the closing double quote of a field; put the whole field in quotes "
                          "and double every double quote inside it"};
        }
        if (fieldIndex >= 1 && fieldIndex < kFieldCount) code[(fieldIndex - 1) * stride] = single;
      } else {
        while (kByteClass[static_cast<unsigned char>(*p)] == kPlain) ++p;
        while (*p == '"') {  // a double quote inside an unquoted field is text
          rewrite = true;
          ++p;
          while (kByteClass[static_cast<unsigned char>(*p)] == kPlain) ++p;
        }
        length = static_cast<std::size_t>(p - fieldStart);
        if (fieldIndex >= 1 && fieldIndex < kFieldCount) code[(fieldIndex - 1) * stride] = length == 1 ? *fieldStart : 0;
      }
      ++fieldIndex;
      if (*p == ',' && p < end) {
        ++p;
        continue;
      }
      break;  // a line break, or the end of the data
    }

    if (fieldIndex > kFieldCount) {
      return RunError{name, recordLine,
                      "the record has " + std::to_string(fieldIndex) + " fields, but an episode record has at most " +
                          std::to_string(kFieldCount) + "; remove the extra fields or put fields that hold commas in "
                          "double quotes"};
    }
    for (std::size_t f = std::max<std::size_t>(fieldIndex, 1); f < kFieldCount; ++f) code[(f - 1) * stride] = 0;

    const auto length = static_cast<std::size_t>(p - recordStart);
    if (length > EpisodeTable::kLengthMask) {
      return RunError{name, recordLine, "the record is longer than 2 GB; check that the file is an episode file"};
    }
    line += countLineBreaks(recordStart, p);  // line breaks inside quoted fields
    table.starts_.push_back(static_cast<std::uint64_t>(recordStart - data));
    table.lengths_.push_back(static_cast<std::uint32_t>(length) |
                             (rewrite || fieldIndex != kFieldCount ? EpisodeTable::kRewriteFlag : 0));
    ++row;
    // p stands on the record's line break, or at the end.
  }

  codes.setRows(row);
  table.buffer_ = std::move(buffer);
  table.bufferSize_ = size;
  return file;
}

Result<EpisodeFile> readEpisodeFile(const std::string& path) {
  Result<platform::FileBytes> bytes = platform::readWholeFile(path, kPadding);
  if (!bytes) return bytes.error();
  return EpisodeReader::parse(std::move(bytes->data), bytes->size, path);
}

Result<EpisodeFile> parseEpisodeFile(std::string_view content, const std::string& name) {
  auto buffer = std::make_unique_for_overwrite<char[]>(content.size() + kPadding);
  if (!content.empty()) std::memcpy(buffer.get(), content.data(), content.size());
  return EpisodeReader::parse(std::move(buffer), content.size(), name);
}

}  // namespace qelvo
