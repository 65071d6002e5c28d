/*
 * Turns one input file into its grouped file and, on request, a problem list, a workbook and
 * reports. groupOneFile sets up a run whose visitor feeds the lists while the grouped file is
 * written, then finishes the lists, writes the reports and commits all files together.
 * writeProblemListAgain serves a later request for a list: it reads and groups the input once
 * more, provided its content still matches what inputContentOf recorded.
 */
#include "embed/file_run.h"

#include <chrono>
#include <filesystem>
#include <new>

#include "episode_file/episode_reader.h"
#include "episode_file/grouped_file_name.h"
#include "platform/file_facts.h"
#include "platform/platform.h"

namespace qelvo {

std::string groupedFilePath(const std::string& inputPath, const std::string& outputFolder) {
  const std::string name = groupedFileName(inputPath);
  if (!outputFolder.empty()) {
    std::string path = outputFolder;
    const char last = path.back();
    // A folder may already end in "/" or the system's own separator; either is kept, so "out/" and
    // "out" both lead to one separator before the name.
    if (last != '/' && last != pathSeparator()) path += pathSeparator();
    return platform::systemPath(path + name);
  }
  const std::filesystem::path folder = platform::pathFromUtf8(inputPath).parent_path();
  // An input given as a bare name has no parent folder, so its grouped file is a bare name too.
  if (folder.empty()) return name;
  return platform::systemPath(platform::utf8FromPath(folder / platform::pathFromUtf8(name)));
}

namespace {

/// Creates `folder`, with its parents, when it does not exist; the reason when it cannot.
std::optional<std::string> makeOutputFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path path = platform::pathFromUtf8(folder);
  std::error_code ec;
  // Creation is tried only when nothing has this name. A folder, a plain file or a status that
  // cannot be read all pass here without a reason.
  if (fs::status(path, ec).type() != fs::file_type::not_found) return std::nullopt;  // AtomicFile tells the rest
  fs::create_directories(path, ec);
  // The error code decides, not the return value: create_directories also returns false, without
  // an error, when the folder has appeared in the meantime.
  if (!ec) return std::nullopt;
  return "the output folder " + platform::systemPath(folder) + " cannot be created (" + ec.message() +
         "); choose a folder you may write to, or create it first";
}

/// Two visitors of one run's records, each shown every record: the CSV list and the workbook.
class VisitorPair final : public RecordVisitor {
 public:
  // A default pair points at nothing and its methods do not check for that, so it must be assigned
  // two visitors before use. It does not own them.
  VisitorPair() = default;
  VisitorPair(RecordVisitor* first, RecordVisitor* second) : first_(first), second_(second) {}
  [[nodiscard]] bool needsLines() const override { return first_->needsLines() || second_->needsLines(); }
  void visit(std::size_t index, std::uint64_t line, const EpisodeRecord& record) override {
    first_->visit(index, line, record);
    second_->visit(index, line, record);
  }
  void end() override {
    first_->end();
    second_->end();
  }

 private:
  RecordVisitor* first_ = nullptr;
  RecordVisitor* second_ = nullptr;
};

}  // namespace

// The byte count and content digest by which writeProblemListAgain recognises the same input
// later.
InputContent inputContentOf(const GroupingResult& run) {
  return {run.records.bytesRead(), run.records.contentDigest()};
}

// Groups the input again and writes its list to `path`, as a workbook or as CSV depending on the
// path. Changed content, a failed read or a failed run returns an error before anything is
// written.
Result<platform::FileFacts> writeProblemListAgain(const std::string& inputPath, const InputContent& content,
                                          const std::string& path) {
  try {
    auto memory = std::make_unique<ColumnMemory>();
    // A workbook's Summary names the file it describes by its digest, as the report does.
    const bool workbook = isWorkbookPath(path);
    Result<EpisodeFile> file = readEpisodeFile(inputPath, EpisodeSource::kFileBlockSize, *memory, workbook);
    if (!file) return file.error();
    std::optional<platform::FileFacts> input;
    // Taken while `file` still holds its hash, since the file is moved into the run below.
    if (workbook) input = platform::factsOfFile(inputPath, file->bytesHashed, file->sha256);
    // Compared before grouping, so that a list never describes other records than the run it is
    // asked for.
    if (file->records.bytesRead() != content.bytes || file->records.contentDigest() != content.digest) {
      return RunError{inputPath, 0,
                      "the file has changed since it was grouped; group it again, then save the problem list of the "
                      "new run"};
    }
    RunRequest request;
    request.inputPath = inputPath;
    request.keepRecordMarks = true;
    Result<GroupingResult> run = GroupingRun::group(std::move(file.value()), request, std::move(memory));
    if (!run) return run.error();
    // Handed over before the list is written, because the workbook's Summary needs it; for a CSV
    // list it stays empty.
    run->input = std::move(input);
    return writeProblemList(run.value(), path);
  } catch (const std::bad_alloc&) {
    // Running out of memory, while reading, grouping or writing, becomes an ordinary error for the
    // caller; other exceptions pass through.
    return RunError{inputPath, 0, "there is not enough memory to group this file again for its problem list; close "
                                  "other programs, then save it again"};
  }
}

// Every failure returns before `files.commit()` and before `outcome.result` is set, so a caller
// can tell success by the absence of `failure`.
FileRunOutcome groupOneFile(const FileRunRequest& request) {
  // The grouped file, the problem list and the reports are one set: each is written under
  // a temporary name, and they take their names together at the end, or none does.
  platform::FileSet files;
  RunRequest run;
  run.inputPath = request.inputPath;
  run.outputPath = request.outputPath;
  run.sink = request.sink;
  run.stop = request.stop;
  run.files = &files;
  // The reports name the files by their digests, and the workbook's Summary the input's; a
  // run without them pays nothing for them.
  run.fileDigests = request.report || request.problemWorkbook;
  // The problem list is made as the grouped file is written, from the records that the
  // run marked.
  run.keepRecordMarks = request.problems || request.problemWorkbook;
  // These live outside the callback because it returns pointers to them, which the run uses after
  // the callback has ended, and because they are finished further down.
  std::optional<ProblemList> problemList;
  std::optional<ProblemList> problemWorkbook;
  VisitorPair bothLists;
  const std::string problemsPath = problemListPath(request.inputPath, request.outputPath);
  const std::string workbookPath = problemWorkbookPath(request.inputPath, request.outputPath);
  if (request.problems || request.problemWorkbook) {
    run.visitWhileWriting = [&](const GroupingResult& grouped) -> RecordVisitor* {
      if (request.problems) problemList.emplace(grouped, problemsPath, request.report);
      if (request.problemWorkbook) problemWorkbook.emplace(grouped, workbookPath, request.report);
      if (problemList && problemWorkbook) {
        bothLists = {&*problemList, &*problemWorkbook};
        return &bothLists;
      }
      // The callback is installed only when at least one list is requested, so if the first is
      // absent the second exists.
      return problemList ? &*problemList : &*problemWorkbook;
    };
  }

  FileRunOutcome outcome;
  // Done before the run, so that a folder that cannot be created is reported without reading the
  // input first.
  if (!request.outputFolder.empty()) {
    if (std::optional<std::string> reason = makeOutputFolder(request.outputFolder)) {
      outcome.failure = RunError{request.inputPath, 0, "not grouped: " + *reason};
      return outcome;
    }
  }
  const auto startedAt = std::chrono::system_clock::now();
  // The system clock gives the date to show; the steady clock measures the duration, which a
  // change of the system time must not distort.
  const auto started = std::chrono::steady_clock::now();
  Result<GroupingResult> result = GroupingRun::perform(run);
  // Filled in before the result is checked, so a failed run also carries its paths, date and
  // duration.
  outcome.info.inputPath = request.inputPath;
  outcome.info.outputPath = request.outputPath;
  outcome.info.date = localDateTime(startedAt);
  outcome.info.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  outcome.info.options = runOptions(request.outputFolder, request.report, request.problems);
  if (!result) {
    outcome.failure = result.error();
    return outcome;
  }
  outcome.warnings = warningsOf(result->summary);
  outcome.info.input = result->input;
  outcome.info.grouped = result->grouped;
  if (request.problems) {
    // If the run never called the visitor callback, no list was started, and it is made here from
    // the finished result instead. Either way the file joins the same set.
    Result<platform::FileFacts> list = problemList ? problemList->finish(&files)
                                                   : writeProblemList(result.value(), problemsPath, request.report, &files);
    if (!list) {
      outcome.failure = list.error();
      return outcome;
    }
    outcome.problemList = std::move(list.value());
    outcome.info.furtherFiles.push_back({"problems", "Problem list", *outcome.problemList});
  }
  if (request.problemWorkbook) {
    Result<platform::FileFacts> book =
        problemWorkbook ? problemWorkbook->finish(&files)
                        : writeProblemList(result.value(), workbookPath, request.report, &files);
    if (!book) {
      outcome.failure = book.error();
      return outcome;
    }
    outcome.problemWorkbook = std::move(book.value());
    outcome.info.furtherFiles.push_back({"problemWorkbook", "Problem workbook", *outcome.problemWorkbook});
  }
  // Reports come last because they name the other files: `outcome.info` must already hold the
  // facts of the grouped file, the list and the workbook.
  if (request.report) {
    if (std::optional<RunError> failure = writeReports(result->summary, outcome.warnings, outcome.info, &files)) {
      outcome.failure = std::move(failure);
      return outcome;
    }
  }
  if (std::optional<RunError> failure = files.commit()) {
    outcome.failure = std::move(failure);
    return outcome;
  }
  // Moved only now, since the warnings, lists and reports above still read from it.
  outcome.result = std::move(result.value());
  return outcome;
}

}  // namespace qelvo
