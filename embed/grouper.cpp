/*
 * Turns a caller's columns into episode-file text in memory, runs the grouping stages over it and
 * hands back class codes, a report or an explanation. A caller first matches its columns to the
 * fields, then fills a Records object value by value or record by record; its buffer is parsed
 * again as if it were a file, so both roads share one reader. StopSink links the caller's stop
 * check to the run's stop token. Failures of parsing or grouping leave as GroupingError, a
 * requested stop as Interrupted, and misuse of Records as std::logic_error. Grouping a file on
 * disk goes through groupOneFile instead and does not touch Records.
 */
#include "embed/grouper.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>

#include "embed/file_run.h"
#include "episode_file/class_codes.h"
#include "episode_file/colnames.h"
#include "episode_file/csv_field.h"
#include "episode_file/episode_reader.h"
#include "episode_file/line_breaks.h"
#include "run/grouping_run.h"
#include "report/record_explanation.h"
#include "report/run_report.h"
#include "report/run_warnings.h"

namespace qelvo::embed {

namespace {

/// The name that messages give records held in memory.
constexpr const char* kMemoryName = "records in memory";

// Folds ASCII letters only and ignores the locale, so the bytes of a UTF-8 letter outside ASCII
// must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The separator goes before each name but the first, so an empty list gives an empty text.
std::string listed(const std::vector<std::string>& names, std::string_view separator = ", ") {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : std::string(separator)) + names[i];
  return text;
}

/// Passes the run's stage ends to the caller's stop check, and stops the run when it says so.
class StopSink final : public ProgressSink {
 public:
  // Holds a reference, not a copy: the check must outlive the sink.
  explicit StopSink(const StopCheck& check) : check_(check) {}
  void report(int) override {
    // A stop is final: once requested, the caller's check is not asked again. An empty check is
    // skipped, since calling an empty std::function throws.
    if (check_ && !source_.stop_requested() && check_()) source_.request_stop();
  }
  [[nodiscard]] std::stop_token token() const { return source_.get_token(); }
  [[nodiscard]] bool stopped() const { return source_.stop_requested(); }
  // Asks once before any work, so a caller who already wants to stop does not wait for the records
  // to be parsed.
  void checkBefore() {
    report(0);
    if (stopped()) throw Interrupted();
  }

 private:
  const StopCheck& check_;
  std::stop_source source_;
};

/// The records read back as an episode file and grouped by the run's own stages.
GroupingResult groupInMemory(const Records& records, StopSink& sink) {
  sink.checkBefore();
  Result<EpisodeFile> file = parseEpisodeFile(records.csv(), kMemoryName);
  if (!file) throw GroupingError(file.error().message());
  RunRequest request;
  request.inputPath = kMemoryName;
  request.sink = &sink;
  // The token is how a true answer in report() reaches the run; the sink itself has no way to end
  // it.
  request.stop = sink.token();
  Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), request);
  // Tested before the result, so a requested stop is reported as Interrupted whether the run
  // failed or still finished.
  if (sink.stopped()) throw Interrupted();
  if (!result) throw GroupingError(result.error().message());
  return std::move(result.value());
}

/// The summary's lines of csv() turned into the numbers of their records.
void numberByRecord(RunSummary& summary, const Records& records) {
  const auto renumber = [&records](std::uint64_t& line) {
    if (line > 0) line = records.recordOnLine(line);
  };
  renumber(summary.firstRecordLine);
  for (CodedFieldSummary& field : summary.codedFields) {
    for (TextCount& text : field.topInvalid) renumber(text.firstLine);
  }
  for (InstrumentSummary& instrument : summary.instruments) {
    for (TextCount& text : instrument.topInvalid) renumber(text.firstLine);
  }
  for (RepeatedId& id : summary.repeatedIds) {
    for (std::uint64_t& line : id.lines) renumber(line);
  }
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<std::string>& fieldNames() {
  static const std::vector<std::string> names(colnames.begin(), colnames.end());
  return names;
}

// Keeps the order of kClassCodes, which classify() also numbers by; the two must go on using the
// same array.
const std::vector<std::string>& classCodes() {
  static const std::vector<std::string> codes(kClassCodes.begin(), kClassCodes.end());
  return codes;
}

std::vector<std::size_t> findColumns(const std::vector<std::string>& columns,
                                     const std::map<std::string, std::string>& mapping) {
  // Wrong mapping names are gathered before any column is looked up, so one message lists them
  // all.
  std::vector<std::string> unknown;
  for (const auto& [ours, theirs] : mapping) {
    if (std::find(colnames.begin(), colnames.end(), ours) == colnames.end()) unknown.push_back(ours);
  }
  if (!unknown.empty()) {
    throw ColumnError("columns names no field " + listed(unknown) + "; the fields are named as in the README's "
                      "field table, e.g. id, setting, honosItem01");
  }
  const std::string counted = "the data has " + std::to_string(columns.size()) + " column" +
                              (columns.size() == 1 ? "" : "s");

  // The largest std::size_t, which no column's index can reach, so searching a result for a real
  // index never matches an unfound field.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::string> ambiguous;
  const auto named = [&](std::size_t c) { return columns[c] + " (column " + std::to_string(c + 1) + ")"; };
  // The one column of this name: an exact match before one that differs in case only; two
  // that tie leave the data's meaning open, and are refused rather than one taken.
  const auto find = [&](std::string_view field, std::string_view name, bool foldCase) {
    std::vector<std::size_t> exact;
    std::vector<std::size_t> folded;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c] == name) exact.push_back(c);
      if (foldCase && sameLetters(columns[c], name)) folded.push_back(c);
    }
    // An exact match is in both lists when case is folded, so folded counts only without one. For
    // the field id, columns "ID" and "id" give the second; "ID" and "Id" tie and are refused.
    const std::vector<std::size_t>& taken = exact.empty() ? folded : exact;
    if (taken.size() > 1) {
      std::vector<std::string> both;
      for (const std::size_t c : taken) both.push_back(named(c));
      // A tie is noted here and thrown by the caller after its loop, so that the message covers
      // every field; the column returned for it is then never used.
      ambiguous.push_back(std::string(field) + ": " + listed(both, " and "));
    }
    return taken.empty() ? kNone : taken.front();
  };
  std::vector<std::size_t> found(kFieldCount, kNone);
  bool anyByName = false;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const auto mapped = mapping.find(std::string(colnames[f]));
    if (mapped != mapping.end()) {
      // A mapped name must match in case too, and when it is absent the field's own name is not
      // tried instead.
      found[f] = find(colnames[f], mapped->second, false);
    } else {
      found[f] = find(colnames[f], colnames[f], true);
      // One field found by its own name is enough to rule out reading by position; the fields
      // still without a column are then reported as missing.
      anyByName = anyByName || found[f] != kNone;
    }
  }
  if (!ambiguous.empty()) {
    throw ColumnError("more than one column for the field" + std::string(ambiguous.size() == 1 ? " " : "s ") +
                      listed(ambiguous, "; ") + "; " + counted + ": keep one, rename the others or choose one "
                      "with columns");
  }
  // Any mapping at all, even of one field, also rules out reading by position.
  if (mapping.empty() && !anyByName) {
    // Fields by position: the data as read without a header, alone or beside columns of the
    // user's own. Its names are pandas' (0 to 58) or R's (V1 to V59).
    if (columns.size() == kFieldCount) {
      for (std::size_t f = 0; f < kFieldCount; ++f) found[f] = f;
      return found;
    }
    // Tries one naming scheme after the other: the third field (f = 2) is looked for as "2", then
    // as "V3".
    for (const std::size_t first : {std::size_t{0}, std::size_t{1}}) {
      const std::string prefix = first == 0 ? "" : "V";
      std::vector<std::size_t> positional(kFieldCount, kNone);
      std::vector<std::string> absent;
      for (std::size_t f = 0; f < kFieldCount; ++f) {
        positional[f] = find(colnames[f], prefix + std::to_string(f + first), false);
        if (positional[f] == kNone) absent.push_back(prefix + std::to_string(f + first));
      }
      if (!ambiguous.empty()) {
        throw ColumnError("more than one column for the field" + std::string(ambiguous.size() == 1 ? " " : "s ") +
                          listed(ambiguous, "; ") + "; " + counted + ": give each column a name of its own");
      }
      if (absent.empty()) return positional;
      // Some names of this scheme are there but not all, so the message lists the gaps. When none
      // are, the next scheme gets its turn.
      if (absent.size() < kFieldCount) {
        std::vector<std::string> others;
        for (std::size_t c = 0; c < columns.size(); ++c) {
          if (std::find(positional.begin(), positional.end(), c) == positional.end()) others.push_back(named(c));
        }
        throw ColumnError(counted + " and none named as a field; by position, as read without a header, the "
                          "fields are the columns " + prefix + std::to_string(first) + " to " + prefix +
                          std::to_string(kFieldCount - 1 + first) + ", of which " + listed(absent) +
                          (absent.size() == 1 ? " is" : " are") + " missing" +
                          (others.empty() ? "" : "; the others are " + listed(others)) +
                          "; or name the columns as the fields id to lsp16Item16, or map them with columns");
      }
    }
    throw ColumnError(counted + " and none named as a field; name the columns as the fields id to lsp16Item16 (in "
                      "any case), map them with columns, or give the 59 fields in record order: alone, or beside "
                      "other columns when named as read without a header (0 to 58, or V1 to V59)");
  }
  std::vector<std::string> missing;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (found[f] != kNone) continue;
    const auto mapped = mapping.find(std::string(colnames[f]));
    // A mapped field is listed with the column it was mapped to, since that name is the one the
    // data lacks.
    missing.push_back(mapped != mapping.end() ? std::string(colnames[f]) + " (column " + mapped->second + ")"
                                              : std::string(colnames[f]));
  }
  if (!missing.empty()) {
    std::vector<std::string> others;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (std::find(found.begin(), found.end(), c) == found.end()) others.push_back(columns[c]);
    }
    const std::string unused =
        others.empty() ? "" : ", of which " + listed(others) + (others.size() == 1 ? " names" : " name") + " no field";
    throw ColumnError("no column for the field" + std::string(missing.size() == 1 ? " " : "s ") + listed(missing) +
                      "; " + counted + unused + "; name the columns as the fields (in any case) or map them with "
                      "columns");
  }
  return found;
}

// separate() calls this before it changes anything, so the record under way keeps its 59 values
// and can still be ended.
void Records::tooManyValues() { throw std::logic_error("a record takes 59 values"); }

void Records::quotedWhereNeeded(std::string_view value) {
  // A text that the reader would split or take for a byte-order mark or UTF-16 at the start
  // of the file goes in double quotes, which the reader takes off again.
  const bool startsFile = csv_.empty();
  // text() passes no empty value, so value[0] exists. A UTF-8 byte-order mark starts with 0xEF and
  // the UTF-16 ones with 0xFE or 0xFF; a first value starting with "é" in UTF-8 begins with 0xC3
  // and is not quoted on that account.
  if (!needsQuotes(value) && !(startsFile && static_cast<unsigned char>(value[0]) >= 0xEF)) {
    csv_ += value;
    return;
  }
  // Line breaks need quotes, so the unquoted way out above has none to count.
  appendQuotedField(value, csv_);
  // Counted as the reader counts lines.
  breaksInRecord_ += countLineBreaks(value.data(), value.data() + value.size());
}

// The result is a view into `room` and lasts no longer than it. A 64-bit integer takes at most 20
// characters, so the conversion cannot run out of room.
std::string_view Records::integerText(std::int64_t value, NumberText& room) {
  const auto end = std::to_chars(room, room + sizeof room, value).ptr;
  return {room, static_cast<std::size_t>(end - room)};
}

// The empty text for NaN becomes a missing value once it reaches text(). The largest double has
// 309 digits before the point, which with a sign still fits the 400 characters of `room`.
std::string_view Records::numberText(double value, NumberText& room) {
  if (std::isnan(value)) return {};
  // A whole number in fixed notation has all its digits and no point: "3", not "3.0".
  const bool whole = std::isfinite(value) && std::trunc(value) == value;
  if (whole && value == 0) value = 0;  // -0.0 is the integer 0
  // Without fixed notation the shortest form may use an exponent: 100000 would come out as "1e+05"
  // instead of "100000".
  const auto end = whole ? std::to_chars(room, room + sizeof room, value, std::chars_format::fixed).ptr
                         : std::to_chars(room, room + sizeof room, value).ptr;
  return {room, static_cast<std::size_t>(end - room)};
}

void Records::endRecord() {
  // The header repeats the number 59 so as to need only the standard library; this stops the build
  // if the two counts part.
  static_assert(kFieldsPerRecord == kFieldCount);
  if (values_ != kFieldCount) throw std::logic_error("a record takes 59 values, not " + std::to_string(values_));
  csv_ += '\n';
  values_ = 0;
  // Only records with inner line breaks get an entry, and it holds the running total. With 2
  // breaks in record 0 and 1 in record 3, breaks_ is (0, 2), (3, 3). records_ must still be this
  // record's index here, so it is raised last.
  if (breaksInRecord_ > 0) {
    breaksBefore_ += breaksInRecord_;
    breaks_.emplace_back(records_, breaksBefore_);
    breaksInRecord_ = 0;
  }
  ++records_;
}

// The quick way sizes the buffer once and copies straight into it. The values must not be views
// into csv(), because the resize may move that text.
void Records::record(std::span<const std::string_view> values) {
  if (values_ != 0 || values.size() != kFieldsPerRecord) {
    throw std::logic_error("a whole record takes 59 values at the start of a record");
  }
  // A text that needs quotes takes the other way; so does the first record, whose first text
  // is also quoted when it could be read as a byte-order mark.
  const auto valueByValue = [&] {
    for (const std::string_view value : values) text(value);
    endRecord();
  };
  const std::size_t start = csv_.size();
  if (start == 0) return valueByValue();
  std::size_t size = kFieldsPerRecord;  // the values and a comma or the line's end after each
  for (const std::string_view value : values) size += value.size();
  csv_.resize(start + size);
  char* out = csv_.data() + start;
  for (const std::string_view value : values) {
    // Cutting back to `start` drops what was copied of this record. No counter has changed yet, so
    // the record can be started afresh value by value.
    if (needsQuotes(value)) {
      csv_.resize(start);
      return valueByValue();
    }
    if (value.size() == 1) {
      *out++ = value[0];
    } else {
      out = std::copy(value.begin(), value.end(), out);
    }
    *out++ = ',';
  }
  // Each value was followed by a comma, and the last comma becomes the line's end. values_ is
  // still 0 and no line break was copied, so only the record count changes.
  out[-1] = '\n';
  ++records_;
}

std::uint64_t Records::recordOnLine(std::uint64_t line) const {
  // Record r starts on line r + 1 plus the line breaks inside the values of the records before it.
  const auto start = [this](std::size_t r) {
    // Finds the first entry at or after record r; the entry before it holds the total for all
    // earlier records. Record r's own breaks are left out, as they come after its start.
    const auto after = std::lower_bound(breaks_.begin(), breaks_.end(), r,
                                        [](const auto& entry, std::size_t index) { return entry.first < index; });
    return r + 1 + (after == breaks_.begin() ? 0 : std::prev(after)->second);
  };
  std::size_t low = 0;  // the last record that starts on or before `line`
  std::size_t high = records_;
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    (start(middle) <= line ? low : high) = middle;
  }
  return low + 1;
}

// Also drops a record under way. With the text empty again, the next value is once more checked as
// the start of a file.
void Records::clear() {
  csv_.clear();
  records_ = 0;
  values_ = 0;
  breaksInRecord_ = 0;
  breaksBefore_ = 0;
  breaks_.clear();
}

std::vector<std::uint8_t> classify(const Records& records, const StopCheck& stop) {
  // Built once and shared by later calls. Positions are stored in one byte, so kClassCodes may
  // hold no more than 256 codes.
  static const std::unordered_map<std::string_view, std::uint8_t> kPosition = [] {
    std::unordered_map<std::string_view, std::uint8_t> position;
    for (std::size_t i = 0; i < kClassCodes.size(); ++i) position.emplace(kClassCodes[i], static_cast<std::uint8_t>(i));
    return position;
  }();
  StopSink sink(stop);
  const GroupingResult result = groupInMemory(records, sink);
  std::vector<std::uint8_t> codes;
  codes.reserve(result.size());
  for (const ClassCode& code : result.qelvov11) {
    const auto at = kPosition.find(code.view());
    // A code outside the list means the tables disagree, not that the data is bad, hence
    // std::logic_error and not GroupingError.
    if (at == kPosition.end()) throw std::logic_error("the run gave " + std::string(code.view()) + ", no class code");
    codes.push_back(at->second);
  }
  return codes;
}

std::string summarise(const Records& records, const StopCheck& stop) {
  StopSink sink(stop);
  const auto startedAt = std::chrono::system_clock::now();
  // The steady clock measures the duration, because a change to the system clock during the run
  // would distort it; the system clock gives only the date.
  const auto started = std::chrono::steady_clock::now();
  GroupingResult result = groupInMemory(records, sink);
  // Must come before the report and its warnings are made, as both read the summary, whose lines
  // would otherwise be those of the text in memory.
  numberByRecord(result.summary, records);
  ReportInfo info;
  info.date = localDateTime(startedAt);
  info.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return reportJson(result.summary, warningsOf(result.summary), info);
}

std::string explain(const Records& record, std::size_t index) {
  if (record.size() != 1) throw std::logic_error("explain takes one record");
  const Result<EpisodeFile> file = parseEpisodeFile(record.csv(), kMemoryName);
  if (!file) throw GroupingError(file.error().message());
  const Result<RecordAtLine> at = findRecordAtIndex(file->records, kMemoryName, 0);
  if (!at) throw GroupingError(at.error().message());
  RecordExplanation explanation = explainRecord(file->codes, at.value());
  explanation.index = index;
  explanation.line = index + 1;
  return formatExplanation(explanation);
}

std::string groupFile(const std::string& inputPath, const std::string& outputFolder, bool report,
                      const StopCheck& stop) {
  // The stop check is first asked when the run reports to the sink; unlike the calls on Records,
  // nothing asks it beforehand.
  StopSink sink(stop);
  FileRunRequest request;
  request.inputPath = inputPath;
  request.outputPath = groupedFilePath(inputPath, outputFolder);
  request.outputFolder = outputFolder;
  request.report = report;
  request.sink = &sink;
  request.stop = sink.token();
  const FileRunOutcome outcome = groupOneFile(request);
  if (outcome.failure) {
    // The stop counts only when the run failed. If the request came too late to end it, the files
    // are written and the report is returned as usual.
    if (sink.stopped()) throw Interrupted();
    throw GroupingError(outcome.failure->message());
  }
  return reportJson(outcome.result->summary, outcome.warnings, outcome.info);
}

}  // namespace qelvo::embed
