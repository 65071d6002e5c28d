#include "episode_file/episode_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>

#include "episode_file/byte_masks.h"
#include "episode_file/class_codes.h"
#include "episode_file/id_key.h"
#include "episode_file/line_breaks.h"
#include "episode_file/record_bounds.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define QELVO_SCAN_DISPATCH 1
#include <immintrin.h>
#endif

namespace qelvo {

namespace {

/// The plain-record scan that reads use: the fastest this processor runs, unless a test chose.
std::atomic<PlainScan>& chosenPlainScan() {
  static std::atomic<PlainScan> chosen{availablePlainScans().back()};
  return chosen;
}

/// Room for the records of `bytes` bytes of a file at `perByte` records a byte, and a tenth
/// more. Columns too short for a file grow as it is read.
std::size_t recordsAt(double perByte, std::uint64_t bytes) {
  return static_cast<std::size_t>(perByte * static_cast<double>(bytes) * 1.1) + 1024;
}

/// `records` rounded up to whole runs of the reader's staged rows (EpisodeReader::StagedCodes).
std::size_t roundUpToRuns(std::size_t records) { return (records + 63) / 64 * 64; }

/// Room for the records of the file whose first block `first` is: its line breaks and one
/// more when the block is the whole file; otherwise as many records as the file's size
/// holds at the block's density of line breaks.
std::size_t estimateRecords(const BlockReader& first, std::uint64_t fileSize) {
  const std::uint64_t lineBreaks = countLineBreaks(first.begin(), first.end());
  if (first.final()) return static_cast<std::size_t>(lineBreaks + 1);
  return recordsAt(static_cast<double>(lineBreaks + 1) / static_cast<double>(first.end() - first.begin()), fileSize);
}

/// The text of field `index` (from 0), quotes taken off, of a record that starts at
/// `record`, has been scanned whole before `end` and has more fields than that.
std::string fieldText(const char* record, std::size_t index, const char* end) {
  const char* field = record;
  for (std::size_t i = 0; i < index && field != nullptr; ++i) {
    field = fieldEnd(field, end);
    if (field != nullptr) ++field;  // past the comma that ends every field before the last
  }
  const char* const after = field == nullptr ? nullptr : fieldEnd(field, end);
  if (after == nullptr) return {};
  if (*field != '"') return {field, after};
  std::string text;
  for (const char* c = field + 1; c < after - 1; ++c) {
    text += *c;
    if (*c == '"') ++c;  // a doubled double quote is one
  }
  return text;
}

/// The start of the line that holds `at`, in a record that starts at `record`.
const char* lineStart(const char* record, const char* at) {
  while (at > record && at[-1] != '\n' && at[-1] != '\r') --at;
  return at;
}

/// The refusal at `lineNumber` when that line, from `line` to its end, holds no comma but
/// semicolons or tabs: such a file (a spreadsheet's export in a language whose list separator is ";") is
/// refused wherever its first quoted field happens to be, and the quote is not the fault.
[[gnu::cold]] std::optional<RunError> otherSeparator(const std::string& name, std::uint64_t lineNumber,
                                                     const char* line, const char* end) {
  const char* const lineEnd = std::find_if(line, end, [](char c) { return c == '\n' || c == '\r'; });
  if (std::find(line, lineEnd, ',') != lineEnd) return std::nullopt;
  std::string separator;
  if (std::find(line, lineEnd, ';') != lineEnd) {
    separator = "semicolons";
  } else if (std::find(line, lineEnd, '\t') != lineEnd) {
    separator = "tabs";
  } else {
    return std::nullopt;
  }
  return RunError{name, lineNumber,
                  "the file is separated by " + separator + ", not commas: this line holds " + separator +
                      " and no comma, and the grouper reads comma-separated files; save the extract as CSV with "
                      "commas between the fields (Excel writes the list separator of Windows' region settings: "
                      "set it to a comma first, or export with commas from the source system) and group it again"};
}

/// The refusal of a record with `fields` fields, more than an episode record has. A grouped
/// file given in place of its extract has the class code as its 60th field, and the usual
/// advice (remove the extra fields) would make things worse.
[[gnu::cold]] RunError tooManyFields(const std::string& name, std::uint64_t line, std::size_t fields,
                                     const char* record, const char* end) {
  std::string reason = "the record has " + std::to_string(fields) + " fields, but an episode record has at most " +
                       std::to_string(kFieldCount) + "; ";
  const std::string code = fieldText(record, kFieldCount, end);
  if (isClassCode(code)) {
    reason += "its 60th field, " + code +
              ", is a class code, so the file looks like a grouped file: group the original extract instead";
  } else {
    reason += "remove the extra fields or put fields that hold commas in double quotes";
  }
  return RunError{name, line, std::move(reason)};
}

/// The records of a block that hold invalid values, noted while it is scanned and counted a
/// batch at a time: whether a record holds one is a coin toss to the processor's branch
/// prediction, so every record is written down and only the count of those noted moves on.
class InvalidBatch {
 public:
  /// Notes a record (see InvalidTexts::add), counted at the next flush() only when `check`
  /// found an invalid value in it; its bytes must stay where they are until then.
  void note(const InvalidTexts::Check& check, const std::uint8_t* packed, const char* record, const char* end,
            bool quoted, std::size_t idSize, std::uint64_t line, InvalidTexts& texts) {
    Entry& entry = entries_[count_];
    std::memcpy(entry.packed.data(), packed, entry.packed.size());
    entry.check = check;
    entry.record = record;
    entry.end = end;
    entry.idSize = idSize;
    entry.line = line;
    entry.quoted = quoted;
    count_ += check.invalid != 0 ? 1 : 0;
    if (count_ == kBatch) flush(texts);
  }
  /// Counts the records noted; out of the reading loop's way, which then keeps more of its
  /// values in registers.
  [[gnu::noinline]] void flush(InvalidTexts& texts) {
    for (std::size_t i = 0; i < count_; ++i) {
      const Entry& e = entries_[i];
      texts.add(e.check, e.packed.data(), e.record, e.end, e.quoted, e.idSize, e.line);
    }
    count_ = 0;
  }

 private:
  struct Entry {
    alignas(32) std::array<std::uint8_t, CodeColumns::kByteColumns + 3> packed;
    InvalidTexts::Check check;
    const char* record;
    const char* end;
    std::size_t idSize;
    std::uint64_t line;
    bool quoted;
  };
  static constexpr std::size_t kBatch = 64;
  std::array<Entry, kBatch> entries_;
  std::size_t count_ = 0;
};

}  // namespace

/// Scans the file once, block by block: record boundaries, field counts, quoting errors,
/// and the code form of fields 1 to 58 (see CodeColumns).
class EpisodeReader {
 public:
  /// Reads `source`; the code columns come from `memory`.
  static Result<EpisodeFile> parse(std::shared_ptr<EpisodeSource> source, std::pmr::memory_resource& memory,
                                   bool sha256 = false);

 private:
  /// A reader of the block [data, data + size), which kPadding line breaks follow; `final`
  /// when the block reaches the end of the file.
  EpisodeReader(const char* data, std::size_t size, bool final, const std::string& name)
      : data_(data), end_(data + size), final_(final), name_(name), plainScan_(chosenPlainScan().load()) {}

  /// The half-byte values of the record being scanned, one byte per field, at the field's
  /// index: fields 1 to 58 are kept, field 0 and fields 59 up land in bytes that are never
  /// read, or wrap around (a record that has them is refused). A field that the record does
  /// not have is kMissing. The scans fill it from scratch.
  /// A scan that ends with the record's end gives fields 1 to 58 in `packed` too, two to a
  /// byte as in the code columns.
  struct FieldDigits {
    alignas(64) std::array<std::uint8_t, 128> digit;
    alignas(32) std::array<std::uint8_t, 32> packed;
    void clear(std::uint8_t value) { digit.fill(value); }
    /// Field `field` of `size` bytes whose first byte is `text`.
    void put(std::size_t field, std::size_t size, char text) {
      digit[field & 63] = size == 1   ? CodeColumns::kDigitOf[static_cast<unsigned char>(text)]
                          : size == 0 ? CodeColumns::kMissing
                                      : CodeColumns::kNotDigit;
    }
    /// The fields from `count` on are ones the record lacks.
    void lackFrom(std::size_t count) {
      if (count < digit.size()) std::fill(digit.begin() + static_cast<std::ptrdiff_t>(count), digit.end(), CodeColumns::kMissing);
    }
    /// Packs fields 1 to 58 of `digit`.
    void pack() {
#ifdef QELVO_SSE2
      // In each 16-bit lane the low byte is an odd field, the high byte the even one after it.
      const auto pairs = [](const std::uint8_t* from) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), _mm_slli_epi16(_mm_srli_epi16(v, 8), 4));
      };
      for (std::size_t half = 0; half < 2; ++half) {
        const std::uint8_t* const first = digit.data() + 1 + 32 * half;
        _mm_store_si128(reinterpret_cast<__m128i*>(packed.data() + 16 * half),
                        _mm_packus_epi16(pairs(first), pairs(first + 16)));
      }
#else
      for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
        packed[c] = static_cast<std::uint8_t>(digit[2 * c + 1] | digit[2 * c + 2] << 4);
      }
#endif
    }
  };

  /// Fields 1 to 58 of the records read, two to a byte as in the code columns, on their way
  /// to the columns. A record's 29 bytes go to 29 columns far apart: stored one by one, they
  /// cost more than the rest of taking the record's codes. So the rows of an aligned run of
  /// 64 records wait here and go to the columns together, a column at a time: 64 bytes in
  /// one store where the processor transposes them in registers with AVX-512 VBMI, 16 bytes
  /// in a store with AVX2 (whole runs only), and byte by byte otherwise.
  class StagedCodes {
   public:
    static constexpr std::size_t kRows = 64;
    static constexpr std::size_t kRowBytes = 32;  // the 29 bytes and 3 never stored
    /// The transpose that goes with `scan`: AVX-512 with the scan that takes it, AVX2 where
    /// the processor has it with the one that counts bits (every such processor does), none
    /// with the portable scan.
    explicit StagedCodes(PlainScan scan);
    /// Takes `packed` (kRowBytes bytes) as row `row` of the columns, the row after the last
    /// one taken. Once `row` + 1 is a multiple of kRows, flush before the next.
    void put(const std::uint8_t* packed, std::size_t row) {
      std::memcpy(rows_[row % kRows].data(), packed, kRowBytes);
    }
    /// Stores the rows taken since the last flush, those before row `end`, into `codes`,
    /// which have room for them. Before the columns grow, when the rows reach a multiple of
    /// kRows, and when the reading ends.
    void flush(CodeColumns& codes, std::size_t end);

   private:
    alignas(64) std::array<std::array<std::uint8_t, kRowBytes>, kRows> rows_{};
    std::size_t from_ = 0;  // the first row not in the columns yet
    enum class Transpose { kNone, kUnpacks, kPermutes };
    Transpose transpose_ = Transpose::kNone;
  };

  /// Where a record ends and what it holds.
  struct RecordScan {
    const char* end = nullptr;  // its line break, the end of the data, or nullptr when the
                                // record may go on in the next block
    std::size_t fields = 0;
    bool quoted = false;  // a double quote somewhere: not verbatim
    static constexpr std::size_t kUnknown = ~std::size_t{0};
    std::size_t idSize = kUnknown;  // the bytes of field 0, where the scan saw where it ends
    bool checked = false;           // the scan made the test of InvalidTexts::check, which found:
    InvalidTexts::Check check{};
  };

  /// Scans a record without double quotes: what it holds, and in `packed` its fields 1 to 58
  /// two to a byte as in the code columns (in `codes.packed`, or where the scan keeps them);
  /// nullptr at the first double quote. Both stay valid until the next call.
  const RecordScan* scanPlainRecord(const char* start, FieldDigits& codes, const std::uint8_t*& packed) {
#ifdef QELVO_SCAN_DISPATCH
    if (plainScan_ == PlainScan::kCompress) {
      if (ahead_.next == ahead_.count || ahead_.start[ahead_.next] != start) {
        ahead_.next = 0;
        ahead_.count = scanPlainRecordsWithCompress(start);
        if (ahead_.count == 0) return nullptr;
      }
      const std::size_t i = ahead_.next++;
      packed = ahead_.packed[i].data();
      return &ahead_.scan[i];
    }
#endif
    std::optional<RecordScan> scan;
#ifdef QELVO_SCAN_DISPATCH
    if (plainScan_ == PlainScan::kPopcount) {
      scan = scanPlainRecordWithPopcount(start, codes);
    } else {
      scan = scanPlainRecordPortable(start, codes);
    }
#else
    scan = scanPlainRecordPortable(start, codes);
#endif
    if (!scan) return nullptr;
    single_ = *scan;
    packed = codes.packed.data();
    return &single_;
  }
  // The same scan, compiled once for any processor and once for one that counts bits in an
  // instruction (nearly every x86 processor since 2008), chosen when the program runs.
  [[gnu::always_inline]] inline std::optional<RecordScan> scanPlainRecordBody(const char* start,
                                                                             FieldDigits& codes) const;
  std::optional<RecordScan> scanPlainRecordPortable(const char* start, FieldDigits& codes) const;
#ifdef QELVO_SCAN_DISPATCH
  std::optional<RecordScan> scanPlainRecordWithPopcount(const char* start, FieldDigits& codes) const;
  // The scan for processors with AVX-512 byte compression and permutation (VBMI2, VBMI): the
  // first bytes of a block's fields are gathered in field order by one instruction, and the
  // record's fields in one register. It scans ahead: from `start`, the records that follow
  // one another across a single line break in this block's data, up to kAhead of them, into
  // ahead_, where scanPlainRecord finds them; the number scanned (0 when the first one holds
  // a double quote). One call for many records keeps the scan's constants in registers, and
  // the next record mostly starts in the 64 bytes that the last one ended in, whose compares
  // it takes over.
  std::size_t scanPlainRecordsWithCompress(const char* start);
  static constexpr std::size_t kAhead = 16;
  struct Ahead {
    std::size_t count = 0;
    std::size_t next = 0;  // the first not yet taken
    std::array<const char*, kAhead> start;
    std::array<RecordScan, kAhead> scan;
    alignas(64) std::array<std::array<std::uint8_t, 64>, kAhead> packed;  // FieldDigits::packed of each
  };
  Ahead ahead_;
#endif
  RecordScan single_;  // the other scans' last
  /// Makes room in the columns for more records than the first block let expect: half as
  /// many again as the `row` taken, or the rest of the file at the density read so far
  /// (`done` of `size` bytes), whichever is more. Seldom: out of the reading loop's way.
  [[gnu::noinline]] static void growColumns(EpisodeFile& file, StagedCodes& staged, std::size_t row,
                                            std::uint64_t done, std::uint64_t size);
  /// Counts a record of fewer fields than an episode record has.
  [[gnu::noinline]] static void noteShortRecord(ReadFacts& facts, const char* record, const RecordScan& scan);
  /// Scans any record, quotes included. Where the block ends before the record is known to
  /// be whole or wrong, the scan's end is nullptr.
  Result<RecordScan> scanQuotedRecord(const char* start, std::uint64_t line, FieldDigits& codes);

  const char* data_;
  const char* end_;
  bool final_;
  const std::string& name_;
  PlainScan plainScan_;
};

namespace {

[[gnu::always_inline]] inline std::size_t popcount64(std::uint64_t mask) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<std::size_t>(__builtin_popcountll(mask));  // an instruction where the caller allows it
#else
  return static_cast<std::size_t>(std::popcount(mask));
#endif
}

}  // namespace

std::optional<EpisodeReader::RecordScan> EpisodeReader::scanPlainRecordBody(const char* start,
                                                                            FieldDigits& codes) const {
  // 64 bytes at a time, as bit masks: the record's commas up to the first double quote, CR
  // or LF (its end). A field is one byte long when a field starts at that byte (the
  // record's first byte, or one after a comma) and another field or the record ends right
  // after it, and empty when it starts on a comma or the record's end; its index is the
  // number of commas before it. Longer fields keep kNotDigit.
  codes.clear(CodeColumns::kNotDigit);
  const char* const data = data_;
  const auto pos = static_cast<std::size_t>(start - data);
  std::size_t base = pos & ~std::size_t{63};
  std::uint64_t fromPos = ~std::uint64_t{0} << (pos - base);
  std::uint64_t fieldStarts = std::uint64_t{1} << (pos - base);
  std::size_t field = 0;  // index of the field that holds the block's first byte of the record
  for (;;) {
    const char* const block = data + base;
    const std::uint64_t stops = byteMask64<'"', '\r', '\n'>(block) & fromPos;
    const std::uint64_t stop = stops & (0 - stops);  // the first, or 0
    const std::uint64_t record = stop != 0 ? fromPos & (stop - 1) : fromPos;
    const std::uint64_t commas = byteMask64<','>(block) & record;
    fieldStarts |= commas << 1;
    std::uint64_t fieldEnds = (commas | stop) >> 1;
    if (stop == 0) {
      // The record goes on: the block's last byte ends a field when the next block starts
      // with a comma or the record's end. (The padding after the data ends every record
      // before the last block that can be read.)
      const char next = block[64];
      if (next == ',' || next == '"' || next == '\r' || next == '\n') fieldEnds |= std::uint64_t{1} << 63;
    }
    for (std::uint64_t one = fieldStarts & fieldEnds & record & ~commas; one != 0; one &= one - 1) {
      const int at = std::countr_zero(one);
      codes.put(field + popcount64(commas & ((std::uint64_t{1} << at) - 1)), 1, block[at]);
    }
    for (std::uint64_t empty = fieldStarts & (commas | stop); empty != 0; empty &= empty - 1) {
      const int at = std::countr_zero(empty);
      codes.put(field + popcount64(commas & ((std::uint64_t{1} << at) - 1)), 0, '\0');
    }
    field += popcount64(commas);
    if (stop != 0) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(stop));
      if (data[at] == '"') return std::nullopt;
      codes.lackFrom(field + 1);
      codes.pack();
      return RecordScan{data + at, field + 1, false};
    }
    fieldStarts = commas >> 63;  // a comma at the block's last byte: a field starts the next block
    base += 64;
    fromPos = ~std::uint64_t{0};
  }
}

std::optional<EpisodeReader::RecordScan> EpisodeReader::scanPlainRecordPortable(const char* start,
                                                                                FieldDigits& codes) const {
  return scanPlainRecordBody(start, codes);
}

#ifdef QELVO_SCAN_DISPATCH
__attribute__((target("popcnt"))) std::optional<EpisodeReader::RecordScan>
EpisodeReader::scanPlainRecordWithPopcount(const char* start, FieldDigits& codes) const {
  return scanPlainRecordBody(start, codes);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2")))
std::size_t EpisodeReader::scanPlainRecordsWithCompress(const char* start) {
  // The masks of the portable scan, from one compare per byte kind. Every field has one
  // start (the record's first byte, or the byte after a comma), so the k-th field start of
  // the record is field k: the bytes at the field starts, compressed into field order, are
  // the fields' first bytes, and become digits where the field is one byte long. The empty
  // fields (whose first byte is a comma or the record's end) are gathered as bits of a mask
  // in the same order, and become kMissing once the record is scanned, with the fields it
  // lacks: a compress of bits in a general register, where a blend in every block would
  // queue with the compares and the compress for one port of the processor.
  const char* const data = data_;
  const __m512i notDigit = _mm512_set1_epi8(static_cast<char>(CodeColumns::kNotDigit));
  const __m512i missing = _mm512_set1_epi8(static_cast<char>(CodeColumns::kMissing));
  const __m512i lanes = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                        44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                        25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                                        4, 3, 2, 1, 0);
  // The block last compared, as masks of the whole block: a record that starts in it takes
  // them over.
  std::size_t compared = ~std::size_t{0};
  std::uint64_t blockStops = 0;
  std::uint64_t blockCommas = 0;
  std::uint64_t blockDigits = 0;  // bytes '0' to '9'
  __m512i values = notDigit;      // each byte less '0'
  auto pos = static_cast<std::size_t>(start - data);
  std::size_t count = 0;
  for (;;) {
    std::size_t base = pos & ~std::size_t{63};
    std::uint64_t fromPos = ~std::uint64_t{0} << (pos - base);
    std::uint64_t fieldStarts = std::uint64_t{1} << (pos - base);
    std::size_t commasBefore = 0;  // the record's commas before this block
    std::size_t startsBefore = 0;  // the record's field starts before this block
    __m512i fields = notDigit;      // the values of fields 0 to 63, gathered block by block
    std::uint64_t emptyFields = 0;  // bit k: field k is empty
    std::size_t idSize = RecordScan::kUnknown;
    std::uint64_t stop = 0;
    for (;;) {
      if (base != compared) {
        const __m512i bytes = _mm512_loadu_si512(data + base);
        blockStops = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')) |
                     _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')) |
                     _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
        blockCommas = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(','));
        values = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
        blockDigits = _mm512_cmple_epu8_mask(values, _mm512_set1_epi8(9));
        compared = base;
      }
      const std::uint64_t stops = blockStops & fromPos;
      stop = stops & (0 - stops);  // the first, or 0
      const std::uint64_t record = stop != 0 ? fromPos & (stop - 1) : fromPos;
      const std::uint64_t commas = blockCommas & record;
      fieldStarts = (fieldStarts | commas << 1) & (record | stop);
      // The id ends at the record's first comma, or at its end.
      if (idSize == RecordScan::kUnknown && (commas | stop) != 0) {
        idSize = base + static_cast<std::size_t>(std::countr_zero(commas | stop)) - pos;
      }
      std::uint64_t fieldEnds = (commas | stop) >> 1;
      if (stop == 0) {
        const char next = data[base + 64];  // as in the portable scan
        if (next == ',' || next == '"' || next == '\r' || next == '\n') fieldEnds |= std::uint64_t{1} << 63;
      }
      const std::uint64_t oneByte = fieldStarts & fieldEnds & record & ~commas;
      const std::uint64_t digits = blockDigits & oneByte;
      const std::uint64_t empty = fieldStarts & (commas | stop);
      const __m512i inFieldOrder =
          _mm512_mask_compress_epi8(notDigit, fieldStarts, _mm512_mask_blend_epi8(digits, notDigit, values));
      // Placed from the block's first field on, in the register; the fields after the block's
      // last read kNotDigit until a later block fills them. Fields from 64 on are never read
      // (such a record is refused).
      if (startsBefore < 64) {
        fields = _mm512_mask_permutexvar_epi8(fields, ~std::uint64_t{0} << startsBefore,
                                              _mm512_sub_epi8(lanes, _mm512_set1_epi8(static_cast<char>(startsBefore))),
                                              inFieldOrder);
        emptyFields |= _pext_u64(empty, fieldStarts) << startsBefore;
      }
      startsBefore += popcount64(fieldStarts);
      commasBefore += popcount64(commas);
      if (stop != 0) break;
      fieldStarts = commas >> 63;
      base += 64;
      fromPos = ~std::uint64_t{0};
    }
    const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(stop));
    if (data[at] == '"') return count;
    const std::size_t fieldCount = commasBefore + 1;
    const std::uint64_t lacking = fieldCount < 64 ? ~std::uint64_t{0} << fieldCount : 0;
    fields = _mm512_mask_mov_epi8(fields, emptyFields | lacking, missing);
    // Fields 1 to 58, two to a byte: byte c takes field 2c + 1, and field 2c + 2 in its high
    // half (every value is below 16, so shifting a 16-bit lane keeps each byte's bits in
    // it). A byte permutation each and a plain store: the narrowing store that would pack
    // 16-bit lanes straight to memory is slow on some processors.
    // (The masked forms, with every lane taken, spare the compiler an undefined source.)
    const __m512i twice = _mm512_add_epi8(lanes, lanes);
    const __m512i odd =
        _mm512_mask_permutexvar_epi8(fields, ~std::uint64_t{0}, _mm512_add_epi8(twice, _mm512_set1_epi8(1)), fields);
    const __m512i even =
        _mm512_mask_permutexvar_epi8(fields, ~std::uint64_t{0}, _mm512_add_epi8(twice, _mm512_set1_epi8(2)), fields);
    _mm512_store_si512(ahead_.packed[count].data(), _mm512_or_si512(odd, _mm512_slli_epi16(even, 4)));
    // The run's summary wants the fields that hold no valid code, while they are at hand:
    // each form's rules looked up by a byte shuffle, and held against its field's.
    const __m128i acceptedBy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFieldRules.acceptedBy.data()));
    const __m512i accepted = _mm512_shuffle_epi8(_mm512_maskz_broadcast_i32x4(0xFFFF, acceptedBy), fields);
    const InvalidTexts::Check check{_mm512_testn_epi8_mask(accepted, _mm512_loadu_si512(kFieldRules.ofField.data())),
                                    _mm512_cmplt_epu8_mask(fields, _mm512_set1_epi8(10))};
    ahead_.start[count] = data + pos;
    ahead_.scan[count] = RecordScan{data + at, fieldCount, false, idSize, true, check};
    ++count;
    // On to the next record when a single line break (LF, CR LF or CR) ends this one and
    // the next starts before the block's data ends; the reader takes anything else itself.
    std::size_t next = at + 1;
    if (data[at] == '\r' && data[next] == '\n') ++next;  // the padding follows the data
    if (count == kAhead || data + next >= end_ || data[next] == '\r' || data[next] == '\n') return count;
    pos = next;
  }
}
#endif

std::vector<PlainScan> availablePlainScans() {
  std::vector<PlainScan> scans{PlainScan::kPortable};
#ifdef QELVO_SCAN_DISPATCH
  __builtin_cpu_init();
  if (__builtin_cpu_supports("popcnt")) scans.push_back(PlainScan::kPopcount);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2")) {
    scans.push_back(PlainScan::kCompress);
  }
#endif
  return scans;
}

void usePlainScan(PlainScan scan) { chosenPlainScan().store(scan); }

namespace {

/// Row `row` of the staged block `rows` (64 rows of 32 bytes) goes to byte `row` of the 29
/// columns from `to`, `stride` bytes apart, for the rows from `from` to before `end`.
void storeStagedRows(const std::uint8_t* rows, std::size_t from, std::size_t end, std::uint8_t* to,
                     std::size_t stride) {
  for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
    std::uint8_t* const column = to + c * stride;
    for (std::size_t r = from; r < end; ++r) column[r] = rows[r * 32 + c];
  }
}

#ifdef QELVO_SCAN_DISPATCH
/// The byte permutations of the AVX-512 transpose of a staged block, by step and by half.
/// Register k of the block holds rows 2k and 2k + 1: in the bits of a byte's place, the
/// register's number is bits 1 to 5 of the row, the byte's place in it bit 0 of the row
/// (place bit 5) and the column (place bits 0 to 4). Step s pairs the registers that differ
/// in number bit 4 - s, and gives the one of them whose place bit 4 - s is 0 or 1 (the
/// half) in one register, the other in the other: that place bit then tells the register
/// of the pair it came from, and the register's number bit its old place bit. After five
/// steps the register's number is the column, and the place holds bits 1 to 5 of the row,
/// then bit 0; the last step puts the bytes in row order too.
constexpr auto kTransposeSteps = [] {
  std::array<std::array<std::array<std::uint8_t, 64>, 2>, 5> steps{};
  for (std::size_t s = 0; s < 5; ++s) {
    const std::size_t bit = 4 - s;
    for (std::size_t half = 0; half < 2; ++half) {
      for (std::size_t place = 0; place < 64; ++place) {
        const std::size_t from = s == 4 ? (place & 1) << 5 | place >> 1 : place;
        steps[s][half][place] =
            static_cast<std::uint8_t>((from >> bit & 1) << 6 | (from & ~(std::size_t{1} << bit)) | half << bit);
      }
    }
  }
  return steps;
}();

/// The columns 16 * kHalf to 16 * kHalf + 15 (those below 29) of the staged block `rows`,
/// stored at `to`, `stride` bytes apart: the bytes of `mask`.
template <std::size_t kHalf>
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline void storeStagedColumnsWithPermutes(
    const std::uint8_t* rows, std::uint8_t* to, std::size_t stride, std::uint64_t mask) {
  __m512i v[16];
  const __m512i first = _mm512_loadu_si512(kTransposeSteps[0][kHalf].data());
#pragma GCC unroll 16
  for (std::size_t k = 0; k < 16; ++k) {
    v[k] = _mm512_permutex2var_epi8(_mm512_load_si512(rows + 64 * k), first, _mm512_load_si512(rows + 64 * (k + 16)));
  }
#pragma GCC unroll 4
  for (std::size_t s = 1; s < 5; ++s) {
    const std::size_t apart = std::size_t{16} >> s;
    const __m512i low = _mm512_loadu_si512(kTransposeSteps[s][0].data());
    const __m512i high = _mm512_loadu_si512(kTransposeSteps[s][1].data());
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) {
      if ((k & apart) != 0) continue;
      const __m512i x = v[k];
      const __m512i y = v[k + apart];
      v[k] = _mm512_permutex2var_epi8(x, low, y);
      v[k + apart] = _mm512_permutex2var_epi8(x, high, y);
    }
  }
#pragma GCC unroll 16
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t c = 16 * kHalf + k;
    if (c >= CodeColumns::kByteColumns) break;
    if (mask == ~std::uint64_t{0}) {
      _mm512_storeu_si512(to + c * stride, v[k]);
    } else {
      _mm512_mask_storeu_epi8(to + c * stride, mask, v[k]);  // the bytes outside the mask are not touched
    }
  }
}

/// The column that register k of the AVX2 transpose holds in its low half (in the high half:
/// that column + 16).
constexpr std::array<std::size_t, 16> kUnpackedColumn = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

/// storeStagedRows of a whole run (the rows from 0 to 64), 16 rows at a time: row k of 16
/// in register k, and in each 128-bit half of the registers a 16 by 16 transpose by
/// interleaving pairs of bytes, of 16-bit, 32-bit and 64-bit lanes in turn.
__attribute__((target("avx2"))) void storeStagedRunWithUnpacks(const std::uint8_t* rows, std::uint8_t* to,
                                                               std::size_t stride) {
  for (std::size_t group = 0; group < 4; ++group) {
    __m256i v[16];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) {
      v[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows + 32 * (16 * group + k)));
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; k += 2) {
      const __m256i x = v[k];
      v[k] = _mm256_unpacklo_epi8(x, v[k + 1]);
      v[k + 1] = _mm256_unpackhi_epi8(x, v[k + 1]);
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) {
      if ((k & 2) != 0) continue;
      const __m256i x = v[k];
      v[k] = _mm256_unpacklo_epi16(x, v[k + 2]);
      v[k + 2] = _mm256_unpackhi_epi16(x, v[k + 2]);
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) {
      if ((k & 4) != 0) continue;
      const __m256i x = v[k];
      v[k] = _mm256_unpacklo_epi32(x, v[k + 4]);
      v[k + 4] = _mm256_unpackhi_epi32(x, v[k + 4]);
    }
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; ++k) {
      const __m256i x = v[k];
      v[k] = _mm256_unpacklo_epi64(x, v[k + 8]);
      v[k + 8] = _mm256_unpackhi_epi64(x, v[k + 8]);
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t c = kUnpackedColumn[k];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + c * stride + 16 * group), _mm256_castsi256_si128(v[k]));
      if (c + 16 < CodeColumns::kByteColumns) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + (c + 16) * stride + 16 * group),
                         _mm256_extracti128_si256(v[k], 1));
      }
    }
  }
}

/// storeStagedRows with the block transposed in registers: the rows from `from` to before
/// `end` go to the columns in one store a column.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void storeStagedRowsWithPermutes(
    const std::uint8_t* rows, std::size_t from, std::size_t end, std::uint8_t* to, std::size_t stride) {
  const std::uint64_t below = end == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
  const std::uint64_t mask = below & ~std::uint64_t{0} << from;
  storeStagedColumnsWithPermutes<0>(rows, to, stride, mask);
  storeStagedColumnsWithPermutes<1>(rows, to, stride, mask);
}
#endif

}  // namespace

EpisodeReader::StagedCodes::StagedCodes(PlainScan scan) {
#ifdef QELVO_SCAN_DISPATCH
  if (scan == PlainScan::kCompress) {
    transpose_ = Transpose::kPermutes;
  } else if (scan == PlainScan::kPopcount && __builtin_cpu_supports("avx2")) {
    transpose_ = Transpose::kUnpacks;
  }
#else
  (void)scan;
#endif
}

void EpisodeReader::StagedCodes::flush(CodeColumns& codes, std::size_t end) {
  if (end == from_) return;
  const std::size_t block = from_ - from_ % kRows;  // the row of rows_[0]; `end` is at most kRows after
  std::uint8_t* const to = codes.byteColumn(0).data() + block;
  const std::uint8_t* const rows = rows_.front().data();
  const std::size_t from = from_ - block;
  from_ = end;
  end -= block;
#ifdef QELVO_SCAN_DISPATCH
  if (transpose_ == Transpose::kPermutes) {
    storeStagedRowsWithPermutes(rows, from, end, to, codes.capacity());
    return;
  }
  if (transpose_ == Transpose::kUnpacks && from == 0 && end == kRows) {
    storeStagedRunWithUnpacks(rows, to, codes.capacity());
    return;
  }
#endif
  storeStagedRows(rows, from, end, to, codes.capacity());
}

Result<EpisodeReader::RecordScan> EpisodeReader::scanQuotedRecord(const char* start, std::uint64_t line,
                                                                  FieldDigits& codes) {
  const char* p = start;
  std::size_t field = 0;
  bool quoted = false;
  for (;;) {
    const char* const fieldStart = p;
    std::size_t size;  // of the text
    const char* text;  // the text's first byte
    p = fieldEnd(fieldStart, end_);
    if ((p == nullptr || p == end_) && !final_) return RecordScan{};  // read on first
    if (p == nullptr) {
      const std::uint64_t at = line + countLineBreaks(start, fieldStart);
      if (std::optional<RunError> separated = otherSeparator(name_, at, lineStart(start, fieldStart), end_)) {
        return *separated;
      }
      return RunError{name_, at,
                      "a quoted field has no closing double quote; add the missing quote or remove the "
                      "opening one"};
    }
    if (*fieldStart == '"') {
      quoted = true;
      // The text inside the quotes is one byte long only when exactly one byte stands there
      // (a doubled quote is two), and empty when none does.
      size = static_cast<std::size_t>(p - fieldStart) - 2;
      text = fieldStart + 1;
      if (*p != ',' && *p != '\r' && *p != '\n') {
        const std::uint64_t at = line + countLineBreaks(start, p);
        if (std::optional<RunError> separated = otherSeparator(name_, at, lineStart(start, p), end_)) {
          return *separated;
        }
        return RunError{name_, at,
                        "text follows the closing double quote of a field; put the whole field in quotes "
                        "and double every double quote inside it"};
      }
    } else {
      // A double quote inside an unquoted field is text.
      quoted |= std::memchr(fieldStart, '"', static_cast<std::size_t>(p - fieldStart)) != nullptr;
      size = static_cast<std::size_t>(p - fieldStart);
      text = fieldStart;
    }
    codes.put(field, size, *text);
    ++field;
    if (*p != ',') {
      codes.pack();
      return RecordScan{p, field, quoted};
    }
    ++p;
  }
}

void EpisodeReader::growColumns(EpisodeFile& file, StagedCodes& staged, std::size_t row, std::uint64_t done,
                                std::uint64_t size) {
  const std::uint64_t rest = size - std::min(size, done);
  const double perByte = static_cast<double>(row) / static_cast<double>(done + 1);
  const std::size_t room = roundUpToRuns(row + std::max(row / 2, recordsAt(perByte, rest)));
  staged.flush(file.codes, row);
  file.codes.grow(row, room);
  file.idKeys.resize(row);  // the keys taken so far move, no more
  file.idKeys.reserve(room);
  file.idKeys.resize(room);
}

void EpisodeReader::noteShortRecord(ReadFacts& facts, const char* record, const RecordScan& scan) {
  ++facts.shortRecords;
  if (scan.fields == 1) {
    // A file separated by another character reads as records of one field.
    const OtherSeparators separators =
        otherSeparatorsIn(std::string_view(record, static_cast<std::size_t>(scan.end - record)));
    ++facts.singleFieldRecords;
    facts.singleFieldWithSemicolon += separators.semicolon ? 1 : 0;
    facts.singleFieldWithTab += separators.tab ? 1 : 0;
  }
}

Result<EpisodeFile> EpisodeReader::parse(std::shared_ptr<EpisodeSource> source,
                                         std::pmr::memory_resource& memory, bool sha256) {
  const std::string& name = source->name();
  EpisodeFile file;
  EpisodeTable& table = file.records;
  std::optional<platform::Sha256Thread> digest;
  if (sha256) digest.emplace();
  BlockReader block(*source, 0, true, digest ? &*digest : nullptr);
  if (!block.final()) {
    if (std::optional<RunError> failure = block.advance(block.end())) return *failure;
  }
  // Room for whole runs of staged rows: their stores then fall on whole cache lines.
  const std::size_t capacity = roundUpToRuns(estimateRecords(block, source->sizeWhenOpened()));
  file.codes = CodeColumns(capacity, memory);
  file.idKeys = Column<std::uint64_t>(memory);
  file.idKeys.resize(capacity);
  table.starts_.reserve(capacity / EpisodeTable::kStartEvery + 1);
  table.kinds_.reserve(capacity / EpisodeTable::kKindsPerByte + 1);

  const char* p = block.begin();
  // The first block holds at least kMinBlockSize bytes, or the whole file.
  const auto size = static_cast<std::size_t>(block.end() - p);
  // A UTF-16 (or UTF-32) file would read as fields full of NUL bytes that match no code:
  // every record would be graded as invalid instead of the file being refused.
  if (size >= 2 && (std::memcmp(p, "\xFF\xFE", 2) == 0 || std::memcmp(p, "\xFE\xFF", 2) == 0)) {
    return RunError{name, 1, "the file is saved as UTF-16 or UTF-32 (Unicode text); save it as CSV in UTF-8 "
                             "and run again"};
  }
  if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
    table.hasByteOrderMark_ = true;
    p += 3;
  }

  bool lineBreakSeen = false;
  bool afterRecord = false;  // the scan stands on the line break that ends a record
  std::uint64_t line = 1;    // physical line where the scan stands
  std::uint64_t lastRecordLine = 0;
  std::size_t row = 0;
  StagedCodes staged(chosenPlainScan().load());
  ReadFacts& facts = file.facts;
  InvalidBatch invalid;
  for (;;) {
    const char* const end = block.end();
    EpisodeReader reader(block.begin(), static_cast<std::size_t>(end - block.begin()), block.final(), name);
    RecordScan quotedScan;  // the last record with a double quote; made once, not for each record
    // Records and line breaks that the block holds whole; the first one that may go on in
    // the next block is scanned again from its start there.
    while (p < end) {
      // Consume a line break; a second one in a row ends an empty line, which holds no record.
      if (*p == '\n' || *p == '\r') {
        if (*p == '\r' && p + 1 == end && !block.final()) break;  // an LF may follow
        const bool crlf = *p == '\r' && p + 1 < end && p[1] == '\n';
        if (!lineBreakSeen) {
          table.crlf_ = crlf;
          lineBreakSeen = true;
        }
        p += crlf ? 2 : 1;
        ++line;
        if (!afterRecord) ++facts.emptyLines;
        afterRecord = false;
        continue;
      }
      if (row == file.codes.capacity()) growColumns(file, staged, row, block.offsetOf(p), source->sizeWhenOpened());

      const std::uint64_t recordLine = line;
      FieldDigits codes;
      const std::uint8_t* packed = nullptr;
      const RecordScan* scan = reader.scanPlainRecord(p, codes, packed);
      if (scan == nullptr) {
        codes.clear(CodeColumns::kMissing);  // the plain scan may have filled some fields before its quote
        Result<RecordScan> quoted = reader.scanQuotedRecord(p, line, codes);
        if (!quoted) return quoted.error();
        quotedScan = quoted.value();
        scan = &quotedScan;
        packed = codes.packed.data();
        if (scan->end == nullptr) break;
      }
      if (scan->end == end && !block.final()) break;
      if (scan->quoted) line += countLineBreaks(p, scan->end);  // line breaks inside quoted fields
      if (scan->fields > kFieldCount) return tooManyFields(name, recordLine, scan->fields, p, end);
      staged.put(packed, row);
#ifndef QELVO_WITHOUT_SUMMARY
      std::size_t idSize = scan->idSize;
      if (idSize == RecordScan::kUnknown) {
        idSize = static_cast<std::size_t>((*p == '"' ? fieldEnd(p, end) : unquotedFieldEnd(p)) - p);
      }
      file.idKeys[row] = idKeyInBlock(p, idSize);
      const InvalidTexts::Check check = scan->checked ? scan->check : InvalidTexts::check(codes.digit.data());
      invalid.note(check, packed, p, scan->end, scan->quoted, idSize, recordLine, file.invalidTexts);
#endif
      const EpisodeTable::Kind kind = scan->quoted                  ? EpisodeTable::kQuoted
                                      : scan->fields != kFieldCount ? EpisodeTable::kPlain
                                                                    : EpisodeTable::kVerbatim;
      table.add(block.offsetOf(p), kind);
      if (row == 0) facts.firstRecordLine = recordLine;
      lastRecordLine = recordLine;
      if (scan->fields < kFieldCount) noteShortRecord(facts, p, *scan);
      ++row;
      if (row % StagedCodes::kRows == 0) staged.flush(file.codes, row);
      afterRecord = true;
      p = scan->end;  // on the record's line break, or at the end
    }
    invalid.flush(file.invalidTexts);  // before the block's bytes move
    if (block.final()) break;
    if (std::optional<RunError> failure = block.advance(p)) return *failure;
    p = block.begin();
  }

  staged.flush(file.codes, row);
  file.codes.setRows(row);
  file.idKeys.resize(row);
  facts.lastRecordLine = lastRecordLine;
  if (digest) {
    const std::optional<platform::Sha256Digest> sum = digest->finish();
    if (!sum) return platform::digestFailed(name);
    file.sha256 = platform::hexText(*sum);
    file.bytesHashed = digest->bytes();
  }
  table.bytesRead_ = block.bytesRead();
  table.digest_ = block.digest();
  table.source_ = std::move(source);
  return file;
}

Result<EpisodeFile> readEpisodeFile(const std::string& path, std::size_t blockSize,
                                    std::pmr::memory_resource& memory, bool sha256) {
  Result<std::shared_ptr<EpisodeSource>> source = EpisodeSource::open(path, blockSize);
  if (!source) return source.error();
  return EpisodeReader::parse(std::move(source.value()), memory, sha256);
}

Result<EpisodeFile> parseEpisodeFile(std::string_view content, const std::string& name, std::size_t blockSize) {
  return EpisodeReader::parse(EpisodeSource::fromMemory(content, name, blockSize), ColumnMemory::system());
}

}  // namespace qelvo
