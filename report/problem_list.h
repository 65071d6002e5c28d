#pragma once
// The problem list: every value a data manager must mend in the extract, record by record,
// as a CSV file that Excel opens (docs/problems.md describes its columns and codes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "episode_file/episode_writer.h"
#include "platform/file_facts.h"
#include "platform/platform.h"
#include "platform/run_error.h"
#include "run/grouping_run.h"

namespace qelvo {

/// The codes of the `problem` column, one per kind of problem.
namespace problem {
inline constexpr std::string_view kShortRecord = "short-record";
inline constexpr std::string_view kRepeatedId = "repeated-id";
inline constexpr std::string_view kInvalidCode = "invalid-code";
inline constexpr std::string_view kInvalidItem = "invalid-item";
inline constexpr std::string_view kUngrouped = "ungrouped";
inline constexpr std::string_view kIncompleteRating = "incomplete-rating";
// A missing value that decided the record's code: one code for each kind, so that each can be
// filtered on alone.
inline constexpr std::string_view kMissingAssessmentOnly = "missing-assessmentonly";
inline constexpr std::string_view kMissingPhase = "missing-phase";
inline constexpr std::string_view kMissingMhls = "missing-mhls";
inline constexpr std::string_view kMissingRating = "missing-rating";
inline constexpr std::string_view kMissingLsp16Items = "missing-lsp16-items";
/// Every code, in the order a record's rows come in.
inline constexpr std::array<std::string_view, 11> kAll = {
    kShortRecord,           kRepeatedId,   kInvalidCode,  kInvalidItem,    kUngrouped,        kIncompleteRating,
    kMissingAssessmentOnly, kMissingPhase, kMissingMhls,  kMissingRating,  kMissingLsp16Items};
}  // namespace problem

/// How many other lines the row of a repeated id names at most.
inline constexpr std::size_t kRepeatedIdLinesNamed = 10;

/// The ending of a workbook's name: a ProblemList or writeProblemList to a path that ends so
/// writes the list as a workbook (report/problem_workbook.h), any other as CSV.
inline constexpr std::string_view kWorkbookExtension = ".xlsx";
bool isWorkbookPath(std::string_view path);
/// What a build without workbooks says when one is asked of it.
inline constexpr std::string_view kNoWorkbooks =
    "this build of the program writes no problem workbook (.xlsx); write the CSV list instead";

/// Where the problem list of a run goes: beside its grouped file (`outputPath`), named after
/// its input (problemListFileName).
std::string problemListPath(const std::string& inputPath, const std::string& outputPath);
/// The same for the problem workbook: `<stem>_problems.xlsx`.
std::string problemWorkbookPath(const std::string& inputPath, const std::string& outputPath);

/// The problem list of a run, made as the run's records pass by (a RecordVisitor: the
/// grouped file's writer shows them, or writeProblemList walks them). The list is written to
/// a temporary file beside its path, which takes its name only once finish() has checked
/// everything; a failure names the file concerned and what to do, and leaves nothing behind.
class ProblemList final : public RecordVisitor {
 public:
  /// Starts the list of `run` at `path`: finds the repeated ids, and creates the temporary
  /// file. Keeps `run` until end(). With `digest`, the list's SHA-256 is taken as it is written.
  ProblemList(const GroupingResult& run, std::string path, bool digest = true);
  ~ProblemList() override;
  ProblemList(const ProblemList&) = delete;
  ProblemList& operator=(const ProblemList&) = delete;

  /// False when the run knows where each record starts (one line each).
  [[nodiscard]] bool needsLines() const override;
  /// Record `index` of the run, which starts on line `line`; records come in file order.
  void visit(std::size_t index, std::uint64_t line, const EpisodeRecord& record) override;
  /// After the last record.
  void end() override;
  /// True once something failed; the records still to come are passed over.
  [[nodiscard]] bool failed() const;
  /// After end(): the list takes its name, or with `set` joins that set of files to take it
  /// with them; what was written (in a set, with its absolute path and modification time),
  /// or the first failure.
  Result<platform::FileFacts> finish(platform::FileSet* set = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Writes the problem list of a completed run to `path`: a UTF-8 byte-order mark, the header
/// line and one row per problem, in file order, with RFC 4180 quoting and CR LF line breaks.
/// The run's records are read again (the file must still hold what the run read), and the
/// list goes out as it is made, so that its size never lies whole in memory. The list is
/// written to a temporary file beside `path`, which takes its name only once complete; a
/// failure names the file concerned and what to do, and leaves nothing behind.
Result<platform::FileFacts> writeProblemList(const GroupingResult& run, const std::string& path, bool digest = true,
                                             platform::FileSet* set = nullptr);

}  // namespace qelvo
