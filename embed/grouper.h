#pragma once
// The grouper for programs that embed it, such as the R and Python packages: records held in
// memory as columns, grouped by the same stages as a file's; a file grouped as qelvo-group
// groups it; the road of one record. Needs only the C++20 standard library to include.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvo::embed {

/// A run that failed; the text is the message qelvo-group prints after "qelvo-group: ".
class GroupingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Data whose columns do not give the 59 fields, or a column mapping that names no field.
class ColumnError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// A value of a type that no field takes; the text names the column and the row.
class ValueTypeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// The caller asked, between two stages, for the work to stop.
class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

/// Asked between stages; true stops the call with Interrupted. May be empty.
using StopCheck = std::function<bool()>;

/// The 59 field names, in record order.
const std::vector<std::string>& fieldNames();

/// The class codes of the classification; classify() gives each record's position here.
const std::vector<std::string>& classCodes();

/// For each of the 59 fields in record order, the position of its column in `columns`: the
/// column that `mapping` (field name to column name) names, else the column of the field's
/// own name (an exact match before one that differs in case only). With no mapping and no
/// column bearing a field's name, the fields go by position: column i is field i when there
/// are exactly 59 columns, else field i is the column named as read without a header, "i"
/// (pandas) or "V<i+1>" (R), the others passed over. Throws ColumnError, which gives the number
/// of columns, naming every field not found and the columns that are no field, two columns
/// that tie for one field, or the mapping's names that are no field.
std::vector<std::size_t> findColumns(const std::vector<std::string>& columns,
                                     const std::map<std::string, std::string>& mapping = {});

/// Records put together a value or a record at a time, each value as an episode file would
/// hold it. A record takes 59 values in record order, then endRecord().
class Records {
 public:
  /// Most records handed to classify() at once by the bindings: their codes need no more
  /// memory than this many records' texts.
  static constexpr std::size_t kBatch = 65536;

  /// A text, exactly as a field of the file would hold it; "" is a missing value.
  void text(std::string_view value) {
    separate();
    // Most values are one digit (a code) or none; the rest may need quotes.
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
      csv_ += value[0];
    } else if (!value.empty()) {
      quotedWhereNeeded(value);
    }
  }
  /// A whole number: its decimal text.
  void integer(std::int64_t value) {
    NumberText room;
    text(integerText(value, room));
  }
  /// A number: NaN is a missing value, a whole number its integer's decimal text, any
  /// other its shortest text that reads back as it ("2.5", "inf").
  void number(double value) {
    NumberText room;
    text(numberText(value, room));
  }
  void missing() { separate(); }
  /// Ends the record; throws std::logic_error unless it took 59 values.
  void endRecord();

  /// A whole record in one call: the same as text() of each of its 59 values and then
  /// endRecord(). Throws std::logic_error unless it is given 59 values at the start of a record.
  void record(std::span<const std::string_view> values);

  /// Room for the text of any number.
  using NumberText = char[400];
  /// The text that integer() and number() put for `value`, written into `room` (empty for NaN).
  static std::string_view integerText(std::int64_t value, NumberText& room);
  static std::string_view numberText(double value, NumberText& room);

  [[nodiscard]] std::size_t size() const { return records_; }
  void clear();

  /// The number (1 for the first) of the record on physical line `line` of csv(), which
  /// differs from the line once a value held a line break.
  [[nodiscard]] std::uint64_t recordOnLine(std::uint64_t line) const;

  /// The records as an episode file: one line each, fields quoted where a comma, a double
  /// quote or a line break needs it.
  [[nodiscard]] std::string_view csv() const { return csv_; }

 private:
  void separate() {
    if (values_ == kFieldsPerRecord) tooManyValues();
    if (values_ > 0) csv_ += ',';
    ++values_;
  }
  [[noreturn]] static void tooManyValues();
  void quotedWhereNeeded(std::string_view value);

  static constexpr std::size_t kFieldsPerRecord = 59;
  std::string csv_;
  std::size_t records_ = 0;
  std::size_t values_ = 0;  // of the record under way
  /// Line breaks inside the values of the record under way, and of all records before it.
  std::uint64_t breaksInRecord_ = 0;
  std::uint64_t breaksBefore_ = 0;
  /// For each record whose values held line breaks: its index and the line breaks inside
  /// the values of it and every record before it.
  std::vector<std::pair<std::size_t, std::uint64_t>> breaks_;
};

/// The class code of every record, as its position in classCodes().
std::vector<std::uint8_t> classify(const Records& records, const StopCheck& stop = {});

/// What a run of these records saw, as the report's JSON (docs/report.md): its `run`
/// names no files, and where it gives a line, that is the record's number (1 for the first).
std::string summarise(const Records& records, const StopCheck& stop = {});

/// The road of one record, the text qelvo-group --explain prints: `record` holds that one
/// record, which is number `index` (0-based) of the caller's data; the text gives index + 1
/// as its record and its line.
std::string explain(const Records& record, std::size_t index);

/// Groups the file at `inputPath` into `outputFolder` (beside the input when empty), and
/// with `report` writes its reports, as qelvo-group does. Returns the run's report JSON.
/// Throws GroupingError with qelvo-group's message when the file is not grouped or its
/// reports are not written; the files are then left as qelvo-group leaves them.
std::string groupFile(const std::string& inputPath, const std::string& outputFolder, bool report,
                      const StopCheck& stop = {});

}  // namespace qelvo::embed
