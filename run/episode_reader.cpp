#include "run/episode_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "run/line_breaks.h"
#include "run/platform.h"
#include "run/record_bounds.h"
#include "run/special_bytes.h"

namespace qelvo {

namespace {

// Bytes after the file's end: a line break that stops every scan at the end without a
// bounds test in the inner loops.
constexpr std::size_t kPadding = 64;

}  // namespace

/// Scans the buffer once: record boundaries, field counts, quoting errors, and the code
/// form of fields 1 to 58 (see CodeColumns).
class EpisodeReader {
 public:
  /// Parses `size` bytes of `buffer`, which has kPadding writable bytes after them and holds
  /// at most `lineBreaks` line breaks (one more bounds the number of records).
  static Result<EpisodeFile> parse(LargeBuffer buffer, std::size_t size, std::uint64_t lineBreaks,
                                   const std::string& name);

 private:
  EpisodeReader(const char* data, std::size_t size, const std::string& name, CodeColumns& codes)
      : data_(data), end_(data + size), name_(name), special_(data),
        codeBase_(codes.byteColumn(0).data()), stride_(codes.capacity()) {}

  /// The half-byte values of the record being scanned, one byte per field, at the field's
  /// index: fields 1 to 58 are kept, field 0 and fields 59 to 63 land in bytes that are
  /// never read, and later fields wrap around (a record that has them is refused). A field
  /// that the record does not have keeps kNotDigit.
  struct FieldDigits {
    alignas(16) std::array<std::uint8_t, 80> digit;
    void clear() { digit.fill(CodeColumns::kNotDigit); }
    void put(std::size_t field, bool oneByte, char text) {
      digit[field & 63] = oneByte ? CodeColumns::kDigitOf[static_cast<unsigned char>(text)] : CodeColumns::kNotDigit;
    }
  };

  /// Stores fields 1 to 58 as row `row` of the code columns, two to a byte.
  void storeCodes(const FieldDigits& fields, std::size_t row) const {
    alignas(16) std::array<std::uint8_t, 32> packed;
#ifdef QELVO_SSE2
    // In each 16-bit lane the low byte is an odd field, the high byte the even one after it.
    const auto pairs = [](const std::uint8_t* from) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), _mm_slli_epi16(_mm_srli_epi16(v, 8), 4));
    };
    for (std::size_t half = 0; half < 2; ++half) {
      const std::uint8_t* const first = fields.digit.data() + 1 + 32 * half;
      _mm_store_si128(reinterpret_cast<__m128i*>(packed.data() + 16 * half),
                      _mm_packus_epi16(pairs(first), pairs(first + 16)));
    }
#else
    for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
      packed[c] = static_cast<std::uint8_t>(fields.digit[2 * c + 1] | fields.digit[2 * c + 2] << 4);
    }
#endif
    std::uint8_t* const base = codeBase_ + row;
    const std::size_t stride = stride_;
    for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) base[c * stride] = packed[c];
  }

  /// Where a record ends and what it holds.
  struct RecordScan {
    const char* end = nullptr;  // its line break, or the end of the data
    std::size_t fields = 0;
    bool quoted = false;  // a double quote somewhere: not verbatim
  };

  /// Scans a record without double quotes; returns std::nullopt at the first double quote.
  std::optional<RecordScan> scanPlainRecord(const char* start, FieldDigits& codes);
  /// Scans any record, quotes included.
  Result<RecordScan> scanQuotedRecord(const char* start, std::uint64_t line, FieldDigits& codes);

  const char* data_;
  const char* end_;
  const std::string& name_;
  SpecialBytes special_;
  std::uint8_t* codeBase_;
  std::size_t stride_;
};

std::optional<EpisodeReader::RecordScan> EpisodeReader::scanPlainRecord(const char* start, FieldDigits& codes) {
  const char* const data = data_;  // locals stay in registers in the loop
  std::size_t fieldStart = static_cast<std::size_t>(start - data);
  SpecialBytes special = special_;
  special.seek(fieldStart);
  // A field is one byte long when the separator before it stands two bytes before the one
  // after it; its byte is then the one after the separator before.
  std::size_t before = fieldStart - 1;  // wraps around for a record at the buffer's start
  std::size_t field = 0;
  const std::size_t stop = special.popCommasUntilStop([&](std::size_t at) {
    codes.put(field, at - before == 2, data[before + 1]);
    ++field;
    before = at;
  });
  if (data[stop] == '"') return std::nullopt;
  codes.put(field, stop - before == 2, data[before + 1]);
  special_ = special;
  return RecordScan{data + stop, field + 1, false};
}

Result<EpisodeReader::RecordScan> EpisodeReader::scanQuotedRecord(const char* start, std::uint64_t line,
                                                                  FieldDigits& codes) {
  const char* p = start;
  std::size_t field = 0;
  bool quoted = false;
  for (;;) {
    const char* const fieldStart = p;
    bool oneByte;
    const char* text;  // the text's first byte
    p = fieldEnd(fieldStart, end_);
    if (p == nullptr) {
      return RunError{name_, line + countLineBreaks(start, fieldStart),
                      "a quoted field has no closing double quote; add the missing quote or remove the "
                      "opening one"};
    }
    if (*fieldStart == '"') {
      quoted = true;
      // The text inside the quotes is one byte long only when exactly one byte stands there.
      oneByte = p - fieldStart == 3;
      text = fieldStart + 1;
      if (*p != ',' && *p != '\r' && *p != '\n') {
        return RunError{name_, line + countLineBreaks(start, p),
                        "text follows the closing double quote of a field; put the whole field in quotes "
                        "and double every double quote inside it"};
      }
    } else {
      // A double quote inside an unquoted field is text.
      quoted |= std::memchr(fieldStart, '"', static_cast<std::size_t>(p - fieldStart)) != nullptr;
      oneByte = p - fieldStart == 1;
      text = fieldStart;
    }
    codes.put(field, oneByte, *text);
    ++field;
    if (*p != ',') return RecordScan{p, field, quoted};
    ++p;
  }
}

Result<EpisodeFile> EpisodeReader::parse(LargeBuffer buffer, std::size_t size, std::uint64_t lineBreaks,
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
  const auto capacity = static_cast<std::size_t>(lineBreaks + 1);
  file.codes = CodeColumns(capacity);
  table.starts_.reserve(capacity / EpisodeTable::kStartEvery + 1);
  table.kinds_.reserve(capacity / EpisodeTable::kKindsPerByte + 1);
  EpisodeReader reader(data, size, name, file.codes);

  bool lineBreakSeen = false;
  std::uint64_t line = 1;  // physical line where the scan stands
  std::size_t row = 0;

  while (p < end) {
    // Consume a line break; a second one in a row ends an empty line, which holds no record.
    if (*p == '\n' || *p == '\r') {
      const bool crlf = *p == '\r' && p + 1 < end && p[1] == '\n';
      if (!lineBreakSeen) {
        table.crlf_ = crlf;
        lineBreakSeen = true;
      }
      p += crlf ? 2 : 1;
      ++line;
      continue;
    }

    const std::uint64_t recordLine = line;
    FieldDigits codes;
    codes.clear();
    std::optional<RecordScan> scan = reader.scanPlainRecord(p, codes);
    if (!scan) {
      codes.clear();  // the plain scan may have filled some fields before its quote
      Result<RecordScan> quoted = reader.scanQuotedRecord(p, line, codes);
      if (!quoted) return quoted.error();
      scan = quoted.value();
      line += countLineBreaks(p, scan->end);  // line breaks inside quoted fields
    }
    if (scan->fields > kFieldCount) {
      return RunError{name, recordLine,
                      "the record has " + std::to_string(scan->fields) +
                          " fields, but an episode record has at most " + std::to_string(kFieldCount) +
                          "; remove the extra fields or put fields that hold commas in double quotes"};
    }
    reader.storeCodes(codes, row);
    const EpisodeTable::Kind kind = scan->quoted                  ? EpisodeTable::kQuoted
                                    : scan->fields != kFieldCount ? EpisodeTable::kPlain
                                                                  : EpisodeTable::kVerbatim;
    table.add(static_cast<std::uint64_t>(p - data), kind);
    ++row;
    p = scan->end;  // on the record's line break, or at the end
  }

  file.codes.setRows(row);
  table.buffer_ = std::move(buffer);
  table.dataSize_ = size;
  return file;
}

Result<EpisodeFile> readEpisodeFile(const std::string& path) {
  std::uint64_t lineBreaks = 0;
  Result<platform::FileBytes> bytes = platform::readWholeFile(
      path, kPadding, [&lineBreaks](const char* block, std::size_t size) { lineBreaks += countLineBreaks(block, block + size); });
  if (!bytes) return bytes.error();
  return EpisodeReader::parse(std::move(bytes->data), bytes->size, lineBreaks, path);
}

Result<EpisodeFile> parseEpisodeFile(std::string_view content, const std::string& name) {
  LargeBuffer buffer = allocateLarge(content.size() + kPadding);
  if (!content.empty()) std::memcpy(buffer.get(), content.data(), content.size());
  return EpisodeReader::parse(std::move(buffer), content.size(),
                              countLineBreaks(content.data(), content.data() + content.size()), name);
}

}  // namespace qelvo
