#include "report/problem_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "classification/class_assignment.h"
#include "classification/field_quality.h"
#include "classification/grouping_stages.h"
#include "classification/normalise.h"
#include "classification/record_measures.h"
#include "classification/weight_table.h"
#include "episode_file/byte_masks.h"
#include "episode_file/colnames.h"
#include "episode_file/csv_field.h"
#include "episode_file/grouped_file_name.h"
#include "episode_file/record_bounds.h"
#include "episode_file/valid_codes.h"
#include "platform/job_thread.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "report/id_repeats.h"
#include "report/problem_workbook.h"
#include "report/report_text.h"

namespace qelvo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kWorkbookWhat = "the problem workbook";
constexpr std::string_view kHeader = "line,record,id,field,value,problem,detail";
// RFC 4180's line break; Excel and every CSV reader take it.
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::size_t kFlushSize = std::size_t{1} << 16;
/// The records whose problems are worked out at a time, by the run's own stages.
constexpr std::size_t kBlockRows = 4096;
/// Readable bytes after the last record of a block, for a scan 64 bytes at a time.
constexpr std::size_t kBlockPadding = 64;
/// How much of a value a detail sentence quotes; the `value` column holds all of it.
constexpr std::size_t kQuotedValueBytes = 40;

/// The list's bytes on their way to the file: every byte passes through flush().
class CsvOut {
 public:
  /// With `digest`, every byte written is hashed on its way out.
  CsvOut(platform::AtomicFile& file, bool digest) : file_(file) {
    buffer_.reserve(kFlushSize + 4096);
    if (digest) digest_.emplace();
  }

  void raw(std::string_view bytes) { buffer_ += bytes; }
  /// One field, in double quotes when it holds a separator (a semicolon too), a quote, a
  /// line break or any other control character (NUL and tab included), its quotes doubled.
  void field(std::string_view value) { appendCsvField(value, buffer_, kSpreadsheetQuotedBytes); }
  void number(std::uint64_t value) {
    char digits[20];
    buffer_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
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
        if (digest_) digest_->update(buffer_.data(), buffer_.size());
      }
    }
    buffer_.clear();
    return ok_;
  }
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::uint64_t bytes() const { return bytes_; }
  [[nodiscard]] bool hashed() const { return digest_.has_value(); }
  /// The SHA-256 of every byte written, once the last flush is done.
  [[nodiscard]] std::optional<platform::Sha256Digest> digest() { return digest_->finish(); }

 private:
  platform::AtomicFile& file_;
  // The list is far slower to make than to hash: its digest is taken here, on the way out.
  std::optional<platform::Sha256> digest_;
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
  for (int d = 0; d <= 9; ++d) {
    if ((kValidCodeForms[f] >> d & 1u) != 0) digits.push_back(d);
  }
  const bool run = digits.size() >= 4 && digits.back() - digits.front() + 1 == static_cast<int>(digits.size());
  if (run) return std::to_string(digits.front()) + " to " + std::to_string(digits.back());
  std::vector<std::string> texts;
  for (const int d : digits) texts.push_back(std::to_string(d));
  return listed(texts);
}

/// Whether a class code holds the letter Z: not grouped, or no complexity letter. A loop
/// over its few bytes, where a search would call the library for each record.
bool hasLetterZ(const ClassCode& code) {
  bool z = false;
  for (const char c : code.view()) z |= c == 'Z';
  return z;
}

/// Whether a missing value may have given the code's mhls digit "2" (setting 1) or its LSP-16
/// digit "2" (setting 2): the only digits a missing value decides without a letter Z.
bool mayHoldDecidingGap(const ClassCode& code) {
  const std::string_view text = code.view();
  return text.size() == 5 && ((text[0] == '1' && text[3] == '2') || (text[0] == '2' && text[4] == '2'));
}

/// Whether a record's assessmentonly (its third field) may be missing: told from its bytes
/// when it is written as read, else left to the rows' own look at its fields.
bool assessmentOnlyMayBeMissing(const EpisodeRecord& record) {
  if (!record.isVerbatim()) return true;
  const std::string_view bytes = record.bytes();
  std::size_t comma = bytes.find(',');
  if (comma != std::string_view::npos) comma = bytes.find(',', comma + 1);
  return comma == std::string_view::npos || comma + 1 == bytes.size() || bytes[comma + 1] == ',';
}

/// A record of the block: its bytes, and what the walk saw.
struct BlockRecord {
  std::size_t index;
  ClassCode code;  // the grouped file's
  std::uint64_t line;
  std::string_view bytes;
  bool verbatim;
  std::size_t fields;
  std::span<const std::uint64_t> idLines;  // of the records that hold its id, when others do
  std::uint64_t invalidFields;             // bit f: field f holds a code no rule of it accepts
  bool inPlace;                            // every field's text lies in the record's copy (FieldPlace)
};

/// Where a field's text lies in its record's copy.
struct FieldPlace {
  static constexpr std::uint32_t kMissing = ~std::uint32_t{0};
  std::uint32_t at;
  std::uint32_t size;  // kMissing for a missing value
};
using FieldPlaces = std::array<FieldPlace, kFieldCount>;

/// One row of the list.
struct Row {
  std::string_view field;
  std::string_view value;
  std::string_view problem;
  std::string_view detail;
};

/// Works out the problems of the run's records, a block at a time, and writes their rows.
class ProblemWriter {
 public:
  /// Writes to `out`, or to `book` when there is one.
  ProblemWriter(CsvOut& out, ProblemWorkbook* book) : out_(out), book_(book), raw_(kBlockRows) {
    table_.fields = CodeColumns(kBlockRows);
    raw_.setRows(kBlockRows);  // filled byte by byte, up to the block's end
  }

  /// Takes record `index` of the walk, which the grouped file gives `code`, which has
  /// `fields` fields and whose id the records on `idLines` hold (none when its id is not
  /// repeated), for the block; its bytes must stay until the block is written, and be
  /// followed by kBlockPadding readable bytes. Up to kBlockRows records a block, in file
  /// order; those left out have no problem.
  void add(const EpisodeRecord& record, std::size_t index, const ClassCode& code, std::uint64_t line,
           std::size_t fields, std::span<const std::uint64_t> idLines) {
    const std::size_t r = block_.size();
    const std::string_view bytes = record.bytes();
    FieldPlaces& places = places_[r];
    std::array<std::uint8_t, kFieldCount> forms{};  // as the reader gives them to the stages (CodeColumns)
    const auto formOf = [](const char* text, std::size_t size) -> std::uint8_t {
      if (size == 0) return CodeColumns::kMissing;
      return size == 1 ? CodeColumns::kDigitOf[static_cast<unsigned char>(*text)] : CodeColumns::kNotDigit;
    };
    // The texts' places in the copy: a verbatim record's fields are the bytes between its
    // commas. A text unescaped elsewhere, or a record too long for the places, has its fields
    // read again when its rows are written.
    bool inPlace = bytes.size() < FieldPlace::kMissing;
    if (inPlace && record.isVerbatim()) {
      // The commas 64 bytes at a time (the block's padding lets the last mask read on).
      const char* const begin = bytes.data();
      const std::size_t size = bytes.size();
      std::size_t f = 0;
      std::size_t start = 0;  // of field f
      const auto take = [&](std::size_t end) {
        const auto length = static_cast<std::uint32_t>(end - start);
        places[f] = {static_cast<std::uint32_t>(start), length == 0 ? FieldPlace::kMissing : length};
        forms[f] = formOf(begin + start, length);
        ++f;
        start = end + 1;
      };
      for (std::size_t block = 0; block < size && f < kFieldCount; block += 64) {
        std::uint64_t commas = byteMask64<','>(begin + block);
        if (size - block < 64) commas &= (std::uint64_t{1} << (size - block)) - 1;
        for (; commas != 0 && f < kFieldCount; commas &= commas - 1) {
          take(block + static_cast<std::size_t>(std::countr_zero(commas)));
        }
      }
      if (f < kFieldCount) take(size);  // the last field ends with the record
      for (; f < kFieldCount; ++f) {  // the fields it lacks
        places[f] = {static_cast<std::uint32_t>(size), FieldPlace::kMissing};
        forms[f] = CodeColumns::kMissing;
      }
    } else {
      const RecordFields texts = record.fields(scratch_);
      for (std::size_t f = 0; f < kFieldCount; ++f) {
        forms[f] = texts[f] ? formOf(texts[f]->data(), texts[f]->size()) : CodeColumns::kMissing;
        if (!texts[f]) {
          places[f] = {0, FieldPlace::kMissing};
          continue;
        }
        inPlace = inPlace && texts[f]->data() >= bytes.data() &&
                  texts[f]->data() + texts[f]->size() <= bytes.data() + bytes.size();
        if (inPlace) {
          places[f] = {static_cast<std::uint32_t>(texts[f]->data() - bytes.data()),
                       static_cast<std::uint32_t>(texts[f]->size())};
        }
      }
    }
    std::uint64_t invalidFields = 0;
    for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
      const std::uint8_t low = forms[2 * c + 1];
      const std::uint8_t high = forms[2 * c + 2];
      raw_.byteColumn(c)[r] = static_cast<std::uint8_t>(low | high << 4);
      invalidFields |= std::uint64_t{!isValidOrMissing(2 * c + 1, low)} << (2 * c + 1) |
                       std::uint64_t{!isValidOrMissing(2 * c + 2, high)} << (2 * c + 2);
    }
    block_.push_back({index, code, line, bytes, record.isVerbatim(), fields, idLines, invalidFields, inPlace});
  }

  /// Writes the rows of the records taken since the last block was written.
  void writeBlock() {
    const std::size_t rows = block_.size();
    if (rows == 0) return;
    table_.fields.setRows(rows);
    for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
      std::copy_n(raw_.byteColumn(c).data(), rows, table_.fields.byteColumn(c).data());
    }
    // The run's stages, in its order, on the block: the problems are the run's own reasons.
    const WeightTable& weights = WeightTable::instance();
    performStages(table_, weights);
    for (std::size_t r = 0; r < rows; ++r) writeRecord(r, weights);
    block_.clear();
  }

 private:
  void writeRecord(std::size_t r, const WeightTable& weights) {
    const BlockRecord& at = block_[r];
    // The code the grouped file gives the record; a file that changed since the run read it
    // is caught at the walk's end, before the list takes its name. The steps of its code
    // tell which missing values it read.
    const ClassCode code = at.code;
    const GroupingRow row = groupingRow(table_, weights, r);
    const ClassCodeSteps steps = classCodeSteps(row);
    const std::span<const std::uint64_t> idLines = at.idLines;
    const bool invalid = at.invalidFields != 0;
    const std::uint8_t instrument = table_.itemVectorSource[r];
    const auto isMissing = [&](std::size_t f) { return raw_.digit(f, r) == CodeColumns::kMissing; };
    // A missing value has a row only where the code read it: a record graded 999Z reads
    // nothing but its setting and age group (the ungrouped row tells of those).
    const bool grouped = !steps.invalid;
    const BaseCodeCase baseCase = baseCodeCase(steps);
    bool rated = false;
    if (grouped && baseCase == BaseCodeCase::kRatingIncomplete) {
      for (std::size_t i = 0; i < kInstrumentList[instrument].items; ++i) {
        rated |= !isMissing(kInstrumentList[instrument].firstItem + i);
      }
    }
    const bool incomplete = rated;
    const bool missingAssessmentOnly = grouped && isMissing(field::assessmentonly);
    const bool missingPhase = grouped && !steps.assessmentOnly && isMissing(field::phase);
    const bool missingMhls = grouped && steps.mhlsDigit && isMissing(field::mhls);
    const bool missingRating = grouped && baseCase == BaseCodeCase::kRatingIncomplete && !rated;
    const Instrument& lsp16 = kInstrumentList[kInstrumentList.size() - 1];
    std::size_t missingLsp16 = 0;
    if (grouped && steps.lsp16Digit) {
      for (std::size_t i = 0; i < lsp16.items; ++i) missingLsp16 += isMissing(lsp16.firstItem + i) ? 1 : 0;
    }
    if (at.fields >= kFieldCount && idLines.empty() && !invalid && !steps.invalid && !incomplete &&
        !missingAssessmentOnly && !missingPhase && !missingMhls && !missingRating && missingLsp16 == 0) {
      return;
    }

    // A record with problems: its fields, for the rows.
    const EpisodeRecord record(at.bytes, at.verbatim);
    if (!at.inPlace) reread_ = record.fields(scratch_);
    const auto text = [&](std::size_t f) -> FieldText {
      if (!at.inPlace) return reread_[f];
      const FieldPlace place = places_[r][f];
      if (place.size == FieldPlace::kMissing) return std::nullopt;
      return record.bytes().substr(place.at, place.size);
    };
    const std::string_view id = text(field::id).value_or(std::string_view());
    const auto write = [&](const Row& problemRow) {
      if (book_ != nullptr) {
        book_->row({at.line, at.index + 1, id, problemRow.field, problemRow.value, problemRow.problem,
                    problemRow.detail});
        return;
      }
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
      const FieldText value = text(f);
      return value ? quotedText(*value) : std::string("missing");
    };

    if (at.fields < kFieldCount) write({{}, {}, problem::kShortRecord, shortRecordDetail(record, at.fields)});
    if (!idLines.empty()) write({colnames[field::id], id, problem::kRepeatedId, repeatedIdDetail(idLines, at.line)});
    for (std::uint64_t rest = at.invalidFields; rest != 0; rest &= rest - 1) {
      const auto f = static_cast<std::size_t>(std::countr_zero(rest));
      detail_.assign(colnames[f]);
      detail_ += " is ";
      const std::string_view value = *text(f);  // an invalid code is never missing
      detail_ += quotedText(value);
      detail_ += "; its codes are ";
      detail_ += codes_[f];
      detail_ += ", so it is graded as 9";
      write({colnames[f], value, f < kFirstItemField ? problem::kInvalidCode : problem::kInvalidItem, detail_});
    }
    if (steps.invalid) {
      const bool setting = kValidCodeForms[field::setting] >> raw_.digit(field::setting, r) & 1u;
      const bool ageGroup = kValidCodeForms[field::ageGroup] >> raw_.digit(field::ageGroup, r) & 1u;
      std::string detail = "graded " + std::string(code.view()) + ": ";
      if (!setting && !ageGroup) {
        detail += "neither the setting (" + valueOf(field::setting) + ") nor the age group (" +
                  valueOf(field::ageGroup) + ") is recognised";
      } else {
        const std::size_t f = setting ? field::ageGroup : field::setting;
        detail += std::string(setting ? "the age group" : "the setting") + " is not recognised (" + valueOf(f) + ")";
      }
      write({{}, {}, problem::kUngrouped, detail});
    }
    if (incomplete) {
      // The instrument's items that are missing, then those that are not valid.
      std::array<std::size_t, kMostItems> missing{};
      std::array<std::size_t, kMostItems> notValid{};
      std::size_t missingCount = 0;
      std::size_t notValidCount = 0;
      for (std::size_t i = 0; i < kInstrumentList[instrument].items; ++i) {
        const std::size_t f = kInstrumentList[instrument].firstItem + i;
        if (raw_.digit(f, r) == CodeColumns::kMissing) {
          missing[missingCount++] = f;
        } else if ((at.invalidFields >> f & 1u) != 0) {
          notValid[notValidCount++] = f;
        }
      }
      detail_.assign("graded ");
      detail_ += code.view();
      detail_ += ": the ";
      detail_ += kInstrumentList[instrument].name;
      detail_ += " rating of age group ";
      detail_ += row.ageGroup;
      detail_ += " is incomplete: ";
      const auto list = [this](std::span<const std::size_t> items, const auto& name) {
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i > 0) detail_ += i + 1 == items.size() ? " and " : ", ";
          name(items[i]);
        }
        detail_ += items.size() == 1 ? " is" : " are";
      };
      if (missingCount > 0) {
        list(std::span(missing).first(missingCount), [this](std::size_t f) { detail_ += colnames[f]; });
        detail_ += " missing";
      }
      if (missingCount > 0 && notValidCount > 0) detail_ += ", and ";
      if (notValidCount > 0) {
        list(std::span(notValid).first(notValidCount), [&](std::size_t f) {
          detail_ += colnames[f];
          detail_ += " (";
          detail_ += quotedText(*text(f));
          detail_ += ')';
        });
        detail_ += " not valid";
      }
      write({{}, {}, problem::kIncompleteRating, detail_});
    }
    const auto graded = [&] {
      detail_.assign("graded ");
      detail_ += code.view();
      detail_ += ": ";
    };
    if (missingAssessmentOnly) {
      graded();
      detail_ += "assessmentonly is missing, so the record is not taken as assessment only (its phase digit is ";
      detail_ += steps.phaseDigit;
      detail_ += ", not 0)";
      write({colnames[field::assessmentonly], {}, problem::kMissingAssessmentOnly, detail_});
    }
    if (missingPhase) {
      graded();
      detail_ += "phase is missing, so it is graded as 9 and the code ends in Z";
      write({colnames[field::phase], {}, problem::kMissingPhase, detail_});
    }
    if (missingMhls) {
      graded();
      detail_ += "mhls is missing, so the mhls digit is 2";
      write({colnames[field::mhls], {}, problem::kMissingMhls, detail_});
    }
    if (missingRating) {
      graded();
      detail_ += "the ";
      detail_ += kInstrumentList[instrument].name;
      detail_ += " rating of age group ";
      detail_ += row.ageGroup;
      detail_ += " is missing (none of its ";
      detail_ += std::to_string(kInstrumentList[instrument].items);
      detail_ += " items is given), so the code ends in Z";
      write({{}, {}, problem::kMissingRating, detail_});
    }
    if (missingLsp16 > 0) {
      graded();
      detail_ += "the LSP-16 rating is incomplete, so the LSP-16 digit is 2: ";
      if (missingLsp16 == lsp16.items) {
        detail_ += "none of its ";
        detail_ += std::to_string(lsp16.items);
        detail_ += " items is given";
      } else {
        std::size_t named = 0;
        for (std::size_t i = 0; i < lsp16.items; ++i) {
          if (!isMissing(lsp16.firstItem + i)) continue;
          if (named > 0) detail_ += named + 1 == missingLsp16 ? " and " : ", ";
          detail_ += colnames[lsp16.firstItem + i];
          ++named;
        }
        detail_ += missingLsp16 == 1 ? " is missing" : " are missing";
      }
      write({{}, {}, problem::kMissingLsp16Items, detail_});
    }
  }

  static std::string shortRecordDetail(const EpisodeRecord& record, std::size_t fields) {
    std::string detail = shortRecordSentence(fields);
    if (fields == 1) {
      const OtherSeparators separators = otherSeparatorsIn(record.bytes());
      if (separators.semicolon) detail += " (its fields seem separated by semicolons)";
      else if (separators.tab) detail += " (its fields seem separated by tabs)";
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

  /// Whether code form `form` of field f is a valid code or nothing.
  [[nodiscard]] bool isValidOrMissing(std::size_t f, std::uint8_t form) const {
    return form == CodeColumns::kMissing || (kValidCodeForms[f] >> form & 1u) != 0;
  }

  static constexpr std::size_t kMostItems =
      std::max_element(kInstrumentList.begin(), kInstrumentList.end(), [](const Instrument& a, const Instrument& b) {
        return a.items < b.items;
      })->items;

  const std::array<std::string, kFieldCount> codes_ = [] {
    std::array<std::string, kFieldCount> codes;
    for (std::size_t f = kFirstCodedField; f < kFieldCount; ++f) codes[f] = codesOf(f);
    return codes;
  }();
  CsvOut& out_;
  ProblemWorkbook* book_;
  CodeColumns raw_;  // the block's code forms as read; the table's are normalised
  GroupingTable table_;
  std::vector<BlockRecord> block_;
  // A large block (ColumnMemory), which the system gives in fewer pieces than small ones.
  Column<FieldPlaces> places_ = Column<FieldPlaces>(kBlockRows);
  std::string scratch_;
  RecordFields reread_;  // the fields of a record whose texts are not all in place
  std::string detail_;  // the sentence of the row being written
};

/// Records taken for the list, as the walk gave them, and copies of their bytes.
struct PendingBlock {
  struct Record {
    std::size_t index;
    ClassCode code;
    std::uint64_t line;
    std::size_t at;  // in `bytes`
    std::size_t size;
    bool verbatim;
    std::size_t fields;
    std::span<const std::uint64_t> idLines;
  };
  std::vector<Record> records;
  std::string bytes;
};

}  // namespace

bool isWorkbookPath(std::string_view path) {
  return path.size() >= kWorkbookExtension.size() && path.substr(path.size() - kWorkbookExtension.size()) ==
                                                         kWorkbookExtension;
}

std::string problemListPath(const std::string& inputPath, const std::string& outputPath) {
  const std::filesystem::path folder = platform::pathFromUtf8(outputPath).parent_path();
  return platform::utf8FromPath(folder / platform::pathFromUtf8(problemListFileName(inputPath)));
}

/// What a list holds while it is made. The records that may have problems are gathered a
/// block at a time on the caller's thread, which goes on with its own work (the grouped
/// file) while the block's rows are worked out and written on the list's thread. The list's
/// thread reads only what the list holds (copies of the records and of their codes), never
/// the run's memory: a run that fails may free that before the list is stopped.
struct ProblemList::State {
  State(const GroupingResult& run, std::string listPath) : codes(run.qelvov11), path(std::move(listPath)) {}

  /// On the caller's thread: the filled block goes to the list's thread, once the one
  /// before it is done with.
  void handOver() {
    filling.bytes.append(kBlockPadding, '\0');
    worker->wait();
    std::swap(filling, working);
    filling.records.clear();
    filling.bytes.clear();
    worker->hand([this] { work(); });
  }

  /// On the list's thread: the rows of the block handed over.
  void work() noexcept {
    if (workFailure || !out->ok() || (book && !book->ok())) return;  // reported by finish
    try {
      for (const PendingBlock::Record& record : working.records) {
        writer->add(EpisodeRecord(std::string_view(working.bytes).substr(record.at, record.size), record.verbatim),
                    record.index, record.code, record.line, record.fields, record.idLines);
      }
      writer->writeBlock();
    } catch (const std::bad_alloc&) {
      workFailure = RunError{path, 0, "there is not enough memory to write the problem list; close other programs, "
                                      "then run again"};
    }
  }

  std::span<const ClassCode> codes;  // the run's, read on the caller's thread only
  const std::string path;
  std::optional<RunError> failure;      // what failed at the start
  std::optional<RunError> workFailure;  // what failed on the list's thread; read after its wait()
  std::unique_ptr<platform::AtomicFile> file;
  std::optional<CsvOut> out;  // the CSV list, or the workbook's bytes once it is made
  std::optional<ProblemWorkbook> book;
  std::optional<ProblemWriter> writer;
  IdRepeats repeats;
  const RecordMarks* marks = nullptr;
  std::uint64_t firstLine = 0;  // of the first record, when each record is one line; else 0
  bool shortOnes = true;
  bool missingAssessmentOnly = true;  // whether a record may lack its assessmentonly
  bool ended = false;
  PendingBlock filling;  // on the caller's thread
  PendingBlock working;  // on the list's thread
  std::optional<platform::JobThread> worker;  // last: its end waits for the block in work
};

ProblemList::ProblemList(const GroupingResult& run, std::string path, bool digest)
    : state_(std::make_unique<State>(run, std::move(path))) {
  State& state = *state_;
  // With the run's marks, the records without a problem are passed over unread, and the
  // repeated ids come from the keys the reader took.
  state.marks = run.marks ? &*run.marks : nullptr;
  // Without short records, every record has 59 fields; otherwise those that are not
  // verbatim are counted.
  state.shortOnes = state.marks == nullptr || run.summary.shortRecords > 0;
  for (const CodedFieldSummary& coded : run.summary.codedFields) {
    if (coded.field == field::assessmentonly && state.marks != nullptr) state.missingAssessmentOnly = coded.missing > 0;
  }
  if (state.marks != nullptr && state.marks->lastLine - state.marks->firstLine + 1 == run.size()) {
    state.firstLine = state.marks->firstLine;
  }
  Result<IdRepeats> repeats = state.marks == nullptr
                                  ? IdRepeats::find(run.records)
                                  : IdRepeats::find(run.records, state.marks->idKeys, state.firstLine);
  if (!repeats) {
    state.failure = repeats.error();
    return;
  }
  state.repeats = std::move(repeats.value());
  const bool workbook = isWorkbookPath(state.path);
  if (workbook && !workbooksWritten()) {
    state.failure = RunError{state.path, 0, std::string(kNoWorkbooks)};
    return;
  }
  Result<std::unique_ptr<platform::AtomicFile>> file =
      platform::AtomicFile::create(state.path, workbook ? kWorkbookWhat : "the problem list");
  if (!file) {
    state.failure = file.error();
    return;
  }
  state.file = std::move(file.value());
  state.out.emplace(*state.file, digest);
  if (workbook) {
    std::optional<platform::FileFacts> input = run.input;
    const std::string inputName =
        input ? platform::utf8FromPath(platform::pathFromUtf8(input->path).filename()) : std::string();
    state.book.emplace(platform::pathFromUtf8(state.path), inputName, input);
  } else {
    state.out->raw(kByteOrderMark);
    state.out->raw(kHeader);
    state.out->endRow();
  }
  state.writer.emplace(*state.out, state.book ? &*state.book : nullptr);
  state.filling.records.reserve(kBlockRows);
  state.working.records.reserve(kBlockRows);
  state.worker.emplace();
}

ProblemList::~ProblemList() = default;

bool ProblemList::failed() const { return state_->failure.has_value(); }

bool ProblemList::needsLines() const { return state_->firstLine == 0; }

void ProblemList::visit(std::size_t index, std::uint64_t line, const EpisodeRecord& record) {
  State& state = *state_;
  if (state.failure) return;
  const std::span<const std::uint64_t> idLines = state.repeats.linesOfIdOf(index);
  const std::size_t fields = state.shortOnes && !record.isVerbatim() ? fieldsOfRecord(record.bytes()) : kFieldCount;
  const ClassCode& code = state.codes[index];
  const bool mayHaveProblems = state.marks == nullptr || fields < kFieldCount || !idLines.empty() ||
                               (state.marks->quality[index] & FieldQuality::kInvalidMark) != 0 || hasLetterZ(code) ||
                               mayHoldDecidingGap(code) ||
                               (state.missingAssessmentOnly && assessmentOnlyMayBeMissing(record));
  if (!mayHaveProblems) return;
  if (state.firstLine != 0) line = state.firstLine + index;
  PendingBlock& block = state.filling;
  block.records.push_back({index, state.codes[index], line, block.bytes.size(), record.bytes().size(), record.isVerbatim(), fields, idLines});
  block.bytes += record.bytes();
  if (block.records.size() == kBlockRows) state.handOver();
}

void ProblemList::end() {
  State& state = *state_;
  if (!state.failure) {
    if (!state.filling.records.empty()) state.handOver();
    state.worker->wait();
  }
  state.ended = true;
}

Result<platform::FileFacts> ProblemList::finish(platform::FileSet* set) {
  State& state = *state_;
  if (state.failure) return *state.failure;
  if (!state.ended) return RunError{state.path, 0, "the problem list was not finished; run again"};
  if (state.workFailure) return *state.workFailure;
  if (state.book) {
    // The workbook is made whole, then its bytes go to the list's file as the CSV list's do.
    if (std::optional<std::string> failure = state.book->close()) {
      return RunError{state.path, 0, platform::writeFailureReason(kWorkbookWhat, *failure)};
    }
    if (!state.book->read([&state](std::string_view bytes) {
          state.out->raw(bytes);
          return state.out->flush();
        }) &&
        state.out->ok()) {
      return RunError{state.path, 0, platform::writeFailureReason(kWorkbookWhat, state.book->failure())};
    }
  }
  // A refused write is kept by the file, and reported by commit.
  state.out->flush();
  platform::FileFacts written;
  written.path = state.path;
  written.bytes = state.out->bytes();
  if (state.out->hashed()) {
    const std::optional<platform::Sha256Digest> digest = state.out->digest();
    if (!digest) return platform::digestFailed(state.path);
    written.sha256 = platform::hexText(*digest);
  }
  if (set == nullptr) {
    if (std::optional<RunError> failure = state.file->commit()) return *failure;
    return written;
  }
  // Complete on the disk now, so that a full disk is told of this file; its facts from where
  // it waits for its name.
  if (std::optional<RunError> failure = state.file->finish()) return *failure;
  written = platform::factsOfFile(written.path, written.bytes, std::move(written.sha256), state.file->temporaryPath());
  set->add(std::move(state.file));
  return written;
}

std::string problemWorkbookPath(const std::string& inputPath, const std::string& outputPath) {
  std::string path = problemListPath(inputPath, outputPath);
  return path.substr(0, path.rfind('.')) + std::string(kWorkbookExtension);
}

Result<platform::FileFacts> writeProblemList(const GroupingResult& run, const std::string& path, bool digest,
                                             platform::FileSet* set) {
  ProblemList list(run, path, digest);
  EpisodeTable::Walk walk = run.records.walk();
  // Stopped early by a refused write, the walk has not reached the end: finish reports it.
  for (std::size_t i = 0; i < run.size() && !list.failed(); ++i) {
    const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
    if (!lined) return walk.failure();
    list.visit(i, lined->line, lined->record);
  }
  if (!list.failed() && run.size() > 0) {
    if (std::optional<RunError> failure = walk.finish()) return *failure;
  }
  list.end();
  return list.finish(set);
}

}  // namespace qelvo
