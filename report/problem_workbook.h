#pragma once
// The problem list as an Excel workbook, for the person who mends the extract in a
// spreadsheet: every id, value and sentence a text cell (no lost zero, no number, no date,
// no formula), the header frozen and filtered, and a Summary sheet that says what to fix
// first. Streamed row by row, so that its memory does not grow with the list.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_facts.h"

namespace qelvo {

/// One row of the problem list, its columns in order.
struct ProblemRow {
  std::uint64_t line = 0;
  std::uint64_t record = 0;
  std::string_view id;
  std::string_view field;
  std::string_view value;
  std::string_view problem;
  std::string_view detail;
};

/// The rows a "Problems" sheet holds below its header: Excel's and Calc's last row is
/// 1,048,576.
inline constexpr std::uint64_t kWorkbookSheetRows = 1'048'575;

/// Whether this build writes workbooks (it needs libxlsxwriter).
bool workbooksWritten();

/// Text as a workbook cell holds it: as it is when it is UTF-8 that XML can carry, else each
/// byte that is not UTF-8 and each character that cannot be seen written as the report's
/// marks ("[0xE9]", "[NUL]"); cut, with its length, where a cell would overflow.
std::string workbookCellText(std::string_view text);

/// A workbook for the list that goes to `destination`, made in a nameless file beside it (so
/// that nothing is left of it whatever stops the run); read() hands its bytes over once
/// close() has made it. The file described (`inputName`; `input`, its size and digest, when
/// known) heads the Summary. A sheet holds `sheetRows` rows below its header.
class ProblemWorkbook {
 public:
  ProblemWorkbook(const std::filesystem::path& destination, const std::string& inputName,
                  const std::optional<platform::FileFacts>& input, std::uint64_t sheetRows = kWorkbookSheetRows);
  ~ProblemWorkbook();
  ProblemWorkbook(const ProblemWorkbook&) = delete;
  ProblemWorkbook& operator=(const ProblemWorkbook&) = delete;

  /// The next row, in file order.
  void row(const ProblemRow& row);
  /// False once a cell could not be written; the rows still to come are passed over.
  [[nodiscard]] bool ok() const;
  /// Writes the Summary, the widths and the filters, and the file itself: std::nullopt, or
  /// the system's reason for failing.
  std::optional<std::string> close();
  /// After close(): the workbook's bytes, in order, to `take`, until it returns false.
  /// False when the file could not be read back (failure() says why) or `take` refused.
  bool read(const std::function<bool(std::string_view)>& take);
  /// Why the workbook failed, in the system's words.
  [[nodiscard]] std::string failure() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qelvo
