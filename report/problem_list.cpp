#include "report/problem_list.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "classification/class_assignment.h"
#include "classification/field_quality.h"
#include "classification/normalise.h"
#include "classification/record_measures.h"
#include "classification/weight_table.h"
#include "episode_file/colnames.h"
#include "episode_file/grouped_file_name.h"
#include "episode_file/record_bounds.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "report/id_repeats.h"
#include "report/report_text.h"

namespace qelvo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "line,record,id,field,value,problem,detail";
// RFC 4180's line break; Excel and every CSV reader take it.
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::size_t kFlushSize = std::size_t{1} << 16;
/// The records whose problems are worked out at a time, by the run's own stages.
constexpr std::size_t kBlockRows = 4096;
/// How much of a value a detail sentence quotes; the `value` column holds all of it.
constexpr std::size_t kQuotedValueBytes = 40;

/// The list's bytes on their way to the file: every byte passes through flush().
class CsvOut {
 public:
  explicit CsvOut(platform::AtomicFile& file) : file_(file) { buffer_.reserve(kFlushSize + 4096); }

  void raw(std::string_view bytes) { buffer_ += bytes; }
  /// One field, in double quotes when it holds a separator, a quote, a line break or any
  /// other control character (NUL included), its quotes doubled.
  void field(std::string_view value) {
    const bool quoted = std::any_of(value.begin(), value.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return c == ',' || c == '"' || byte < 0x20 || byte == 0x7F;
    });
    if (!quoted) {
      buffer_ += value;
      return;
    }
    buffer_ += '"';
    for (const char c : value) {
      if (c == '"') buffer_ += '"';
      buffer_ += c;
    }
    buffer_ += '"';
  }
  void number(std::uint64_t value) { buffer_ += std::to_string(value); }
  void comma() { buffer_ += ','; }
  void endRow() {
    buffer_ += kLineBreak;
    if (buffer_.size() >= kFlushSize) flush();
  }
  /// Hands the buffer to the file; false once the system has refused a write (the file
  /// keeps the reason for commit).
  bool flush() {
    if (!buffer_.empty() && ok_) {
      ok_ = file_.write(buffer_.data(), buffer_.size());
      if (ok_) {
        bytes_ += buffer_.size();
        digest_.update(buffer_.data(), buffer_.size());
      }
    }
    buffer_.clear();
    return ok_;
  }
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::uint64_t bytes() const { return bytes_; }
  /// The SHA-256 of every byte written, once the last flush is done.
  [[nodiscard]] std::optional<platform::Sha256Digest> digest() { return digest_.finish(); }

 private:
  platform::AtomicFile& file_;
  // The list is far slower to make than to hash: its digest is taken here, on the way out.
  platform::Sha256 digest_;
  std::string buffer_;
  std::uint64_t bytes_ = 0;
  bool ok_ = true;
};

/// A text for a sentence: in double quotes, its control characters, quotes and backslashes
/// escaped so that the sentence stays one line, cut after kQuotedValueBytes (never inside a
/// UTF-8 character).
std::string quotedText(std::string_view text) {
  std::size_t keep = text.size();
  if (keep > kQuotedValueBytes) {
    keep = kQuotedValueBytes;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string out = quotedOnOneLine(text.substr(0, keep));
  if (keep < text.size()) out += "\xE2\x80\xA6 (" + std::to_string(text.size()) + " bytes)";
  return out;
}

/// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

/// The valid codes of field f as the classification keeps them: "1 and 3", "1, 2 and 3",
/// "0 to 4".
std::string codesOf(std::size_t f) {
  std::vector<int> digits;
  for (std::uint8_t d = 0; d <= 9; ++d) {
    if (isValidCodeForm(f, d)) digits.push_back(d);
  }
  const bool run = digits.size() >= 4 && digits.back() - digits.front() + 1 == static_cast<int>(digits.size());
  if (run) return std::to_string(digits.front()) + " to " + std::to_string(digits.back());
  std::vector<std::string> texts;
  for (const int d : digits) texts.push_back(std::to_string(d));
  return listed(texts);
}

/// The code form of a field as read, as the reader gives it to the stages (see CodeColumns).
std::uint8_t codeForm(const FieldText& text) {
  if (!text) return CodeColumns::kMissing;
  return text->size() == 1 ? CodeColumns::kDigitOf[static_cast<unsigned char>((*text)[0])] : CodeColumns::kNotDigit;
}

/// The number of fields of a record (its bytes without the line break), as the reader
/// counts them: commas outside quoted fields, plus one.
std::size_t fieldsIn(std::string_view record) {
  const char* p = record.data();
  const char* const end = p + record.size();
  std::size_t fields = 1;
  while (p < end) {
    if (*p == '"') {
      const char* const quote = closingQuote(p + 1, end);
      if (quote == nullptr) break;
      p = quote + 1;
      if (p == end || *p != ',') break;
    } else {
      p = std::find(p, end, ',');
      if (p == end) break;
    }
    ++fields;
    ++p;
  }
  return fields;
}

constexpr std::array<std::string_view, FieldQuality::kInstruments> kInstrumentNames{"HoNOSCA", "HoNOS", "HoNOS 65+",
                                                                                   "LSP-16"};

/// A record of the block: where its copy lies in the block's bytes, and what the walk saw.
struct BlockRecord {
  std::size_t index;
  std::uint64_t line;
  std::size_t at;
  std::size_t size;
  bool verbatim;
  std::size_t fields;
};

/// One row of the list.
struct Row {
  std::string_view field;
  std::string_view value;
  std::string_view problem;
  std::string detail;
};

/// Works out the problems of the run's records, a block at a time, and writes their rows.
class ProblemWriter {
 public:
  ProblemWriter(const GroupingResult& run, IdRepeats& repeats, CsvOut& out)
      : run_(run), repeats_(repeats), out_(out), raw_(kBlockRows) {
    table_.fields = CodeColumns(kBlockRows);
    raw_.setRows(kBlockRows);  // filled byte by byte, up to the block's end
  }

  /// Takes the next record of the walk (in file order); writes the block when it is full.
  std::optional<RunError> add(const EpisodeTable::Walk::LinedRecord& lined) {
    const std::size_t r = block_.size();
    const std::string_view bytes = lined.record.bytes();
    const RecordFields fields = lined.record.fields(scratch_);
    for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
      raw_.byteColumn(c)[r] = static_cast<std::uint8_t>(codeForm(fields[2 * c + 1]) | codeForm(fields[2 * c + 2]) << 4);
    }
    // A verbatim record has 59 fields by definition; only the others are counted.
    const bool verbatim = lined.record.isVerbatim();
    const std::size_t count = verbatim ? kFieldCount : fieldsIn(bytes);
    block_.push_back({next_++, lined.line, bytes_.size(), bytes.size(), verbatim, count});
    bytes_ += bytes;
    if (block_.size() == kBlockRows) return writeBlock();
    return std::nullopt;
  }

  /// Writes the rows of the records taken since the last full block.
  std::optional<RunError> writeBlock() {
    const std::size_t rows = block_.size();
    if (rows == 0) return std::nullopt;
    table_.fields.setRows(rows);
    for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
      std::copy_n(raw_.byteColumn(c).data(), rows, table_.fields.byteColumn(c).data());
    }
    // The run's stages, in its order, on the block: the problems are the run's own reasons.
    const WeightTable& weights = WeightTable::instance();
    normaliseCodes(table_);
    normaliseItems(table_);
    computeRecordMeasures(table_);
    computeLsp16Measures(table_);
    joinWeights(table_, weights);
    gatherItemVectors(table_);
    computeWeightedSums(table_, weights);
    computeComplexityScores(table_, weights);
    for (std::size_t r = 0; r < rows; ++r) {
      if (std::optional<RunError> failure = writeRecord(r, weights)) return failure;
    }
    block_.clear();
    bytes_.clear();
    return std::nullopt;
  }

 private:
  std::optional<RunError> writeRecord(std::size_t r, const WeightTable& weights) {
    const BlockRecord& at = block_[r];
    const GroupingRow row = groupingRow(table_, weights, r);
    const ClassCodeSteps steps = classCodeSteps(row);
    // The code the grouped file gives the record; a file that changed since the run read it
    // is caught at the walk's end, before the list takes its name.
    const ClassCode code = run_.qelvov11[at.index];
    const std::span<const std::uint64_t> idLines = repeats_.linesOfIdOf(at.index);
    bool invalid = false;
    for (std::size_t f = kFirstCodedField; f < kFieldCount && !invalid; ++f) {
      const std::uint8_t form = raw_.digit(f, r);
      invalid = form != CodeColumns::kMissing && !isValidCodeForm(f, form);
    }
    const std::uint8_t instrument = table_.itemVectorSource[r];
    bool incomplete = false;
    if (!steps.invalid && baseCodeCase(steps) == BaseCodeCase::kRatingIncomplete) {
      for (std::size_t i = 0; i < FieldQuality::kItems[instrument]; ++i) {
        incomplete |= raw_.digit(FieldQuality::kFirstItem[instrument] + i, r) != CodeColumns::kMissing;  // rated
      }
    }
    if (at.fields >= kFieldCount && idLines.empty() && !invalid && !steps.invalid && !incomplete) return std::nullopt;

    // A record with problems: its fields again, for the rows.
    const EpisodeRecord record(std::string_view(bytes_).substr(at.at, at.size), at.verbatim);
    const RecordFields fields = record.fields(scratch_);
    const std::string_view id = fields[field::id].value_or(std::string_view());
    const auto write = [&](const Row& problemRow) {
      out_.number(at.line);
      out_.comma();
      out_.number(at.index + 1);
      out_.comma();
      out_.field(id);
      out_.comma();
      out_.field(problemRow.field);
      out_.comma();
      out_.field(problemRow.value);
      out_.comma();
      out_.raw(problemRow.problem);
      out_.comma();
      out_.field(problemRow.detail);
      out_.endRow();
    };
    const auto valueOf = [&](std::size_t f) {
      return fields[f] ? quotedText(*fields[f]) : std::string("missing");
    };

    if (at.fields < kFieldCount) write({{}, {}, problem::kShortRecord, shortRecordDetail(record, at.fields)});
    if (!idLines.empty()) write({colnames[field::id], id, problem::kRepeatedId, repeatedIdDetail(idLines, at.line)});
    for (std::size_t f = kFirstCodedField; f < kFieldCount; ++f) {
      const std::uint8_t form = raw_.digit(f, r);
      if (form == CodeColumns::kMissing || isValidCodeForm(f, form)) continue;
      write({colnames[f], *fields[f], f < kFirstItemField ? problem::kInvalidCode : problem::kInvalidItem,
             std::string(colnames[f]) + " is " + quotedText(*fields[f]) + "; its codes are " + codes_[f] +
                 ", so it is graded as 9"});
    }
    if (steps.invalid) {
      const bool setting = isValidCodeForm(field::setting, raw_.digit(field::setting, r));
      const bool ageGroup = isValidCodeForm(field::ageGroup, raw_.digit(field::ageGroup, r));
      std::string detail = "graded " + std::string(code.view()) + ": ";
      if (!setting && !ageGroup) {
        detail += "neither the setting (" + valueOf(field::setting) + ") nor the age group (" +
                  valueOf(field::ageGroup) + ") is recognised";
      } else {
        const std::size_t f = setting ? field::ageGroup : field::setting;
        detail += std::string(setting ? "the age group" : "the setting") + " is not recognised (" + valueOf(f) + ")";
      }
      write({{}, {}, problem::kUngrouped, std::move(detail)});
    }
    if (incomplete) {
      std::vector<std::string> missing;
      std::vector<std::string> notValid;
      for (std::size_t i = 0; i < FieldQuality::kItems[instrument]; ++i) {
        const std::size_t f = FieldQuality::kFirstItem[instrument] + i;
        const std::uint8_t form = raw_.digit(f, r);
        if (form == CodeColumns::kMissing) {
          missing.emplace_back(colnames[f]);
        } else if (!isValidCodeForm(f, form)) {
          notValid.push_back(std::string(colnames[f]) + " (" + quotedText(*fields[f]) + ")");
        }
      }
      std::string detail = "graded " + std::string(code.view()) + ": the " + std::string(kInstrumentNames[instrument]) +
                           " rating of age group " + std::string(1, row.ageGroup) + " is incomplete: ";
      if (!missing.empty()) detail += listed(missing) + (missing.size() == 1 ? " is" : " are") + " missing";
      if (!missing.empty() && !notValid.empty()) detail += ", and ";
      if (!notValid.empty()) detail += listed(notValid) + (notValid.size() == 1 ? " is" : " are") + " not valid";
      write({{}, {}, problem::kIncompleteRating, std::move(detail)});
    }
    return std::nullopt;
  }

  static std::string shortRecordDetail(const EpisodeRecord& record, std::size_t fields) {
    const std::size_t lacked = kFieldCount - fields;
    std::string detail = "the record has " + std::to_string(fields) + (fields == 1 ? " field" : " fields") +
                         " of 59; the " + std::to_string(lacked) + (lacked == 1 ? " field" : " fields") +
                         " it lacks are missing values";
    if (fields == 1) {
      const std::string_view bytes = record.bytes();
      if (bytes.find(';') != std::string_view::npos) detail += " (its fields seem separated by semicolons)";
      else if (bytes.find('\t') != std::string_view::npos) detail += " (its fields seem separated by tabs)";
    }
    return detail;
  }

  static std::string repeatedIdDetail(std::span<const std::uint64_t> lines, std::uint64_t own) {
    std::vector<std::string> others;
    // Only the first lines are looked at: an id that a million records hold costs no more.
    for (std::size_t i = 0; i < lines.size() && others.size() < kRepeatedIdLinesNamed; ++i) {
      if (lines[i] != own) others.push_back(std::to_string(lines[i]));
    }
    const std::size_t count = lines.size() - 1;
    if (count <= kRepeatedIdLinesNamed) {
      return std::string("the id is also held by the ") + (count == 1 ? "record on line " : "records on lines ") +
             listed(others);
    }
    std::string text;
    for (const std::string& line : others) text += (text.empty() ? "" : ", ") + line;
    return "the id is also held by " + std::to_string(count) + " other records, the first " +
           std::to_string(kRepeatedIdLinesNamed) + " of them on lines " + text;
  }

  const GroupingResult& run_;
  IdRepeats& repeats_;
  const std::array<std::string, kFieldCount> codes_ = [] {
    std::array<std::string, kFieldCount> codes;
    for (std::size_t f = kFirstCodedField; f < kFieldCount; ++f) codes[f] = codesOf(f);
    return codes;
  }();
  CsvOut& out_;
  CodeColumns raw_;  // the block's code forms as read; the table's are normalised
  GroupingTable table_;
  std::vector<BlockRecord> block_;
  std::string bytes_;  // copies of the block's records
  std::string scratch_;
  std::size_t next_ = 0;
};

}  // namespace

std::string problemListPath(const std::string& inputPath, const std::string& outputPath) {
  const std::filesystem::path folder = platform::pathFromUtf8(outputPath).parent_path();
  return platform::utf8FromPath(folder / platform::pathFromUtf8(problemListFileName(inputPath)));
}

Result<WrittenFile> writeProblemList(const GroupingResult& run, const std::string& path) {
  Result<IdRepeats> repeats = IdRepeats::find(run.records);
  if (!repeats) return repeats.error();
  Result<std::unique_ptr<platform::AtomicFile>> file = platform::AtomicFile::create(path, "the problem list");
  if (!file) return file.error();
  CsvOut out(*file.value());
  out.raw(kByteOrderMark);
  out.raw(kHeader);
  out.endRow();
  if (run.size() > 0) {
    ProblemWriter writer(run, repeats.value(), out);
    EpisodeTable::Walk walk = run.records.walk();
    for (std::size_t i = 0; i < run.size() && out.ok(); ++i) {
      const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
      if (!lined) return walk.failure();
      if (std::optional<RunError> failure = writer.add(*lined)) return *failure;
    }
    if (std::optional<RunError> failure = writer.writeBlock()) return *failure;
    // Stopped early by a refused write, the walk has not reached the end: commit reports it.
    if (out.ok()) {
      if (std::optional<RunError> failure = walk.finish()) return *failure;
    }
  }
  out.flush();
  const std::optional<platform::Sha256Digest> digest = out.digest();
  if (!digest) {
    return RunError{path, 0, "the problem list's SHA-256 digest could not be taken (the system's cryptographic "
                             "library failed); install the grouper again, then run again"};
  }
  if (std::optional<RunError> failure = file.value()->commit()) return *failure;
  return WrittenFile{path, out.bytes(), platform::hexText(*digest)};
}

}  // namespace qelvo
