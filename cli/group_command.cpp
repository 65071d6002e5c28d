#include "cli/group_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>

#include "cli/explain_command.h"
#include "embed/file_run.h"
#include "run/build_settings.h"
#include "platform/platform.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace qelvo {

namespace {

constexpr const char* kUsage =
    "usage: qelvo-group [-o DIR] [--report] FILE...\n"
    "       qelvo-group --explain LINE FILE\n"
    "Groups each episode file (CSV, 59 fields a record, no header line) and writes\n"
    "<stem>_grouped.csv into DIR, or beside the input file when -o is not given.\n"
    "\n"
    "  -o DIR, --output DIR  folder that receives the grouped files\n"
    "  --stage-times         print how long each stage of each run took\n"
    "  --report              also write <stem>_report.html and <stem>_report.json beside\n"
    "                        each grouped file: what the run counted, and its warnings\n"
    "  --explain LINE        print how the record that starts on LINE of FILE is graded,\n"
    "                        and write no file\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 every file grouped, 1 some file failed, 2 usage error.\n";

/// A progress bar on a terminal, redrawn in place.
class TerminalProgress : public ProgressSink {
 public:
  TerminalProgress(std::ostream& err, std::string label) : err_(err), label_(std::move(label)) {}
  void report(int percent) override {
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent << "% " << label_
         << std::flush;
  }
  void clear() { err_ << "\r\x1b[K" << std::flush; }

 private:
  std::ostream& err_;
  std::string label_;
};

/// Passes every report on and remembers when it came: the time between two reports is
/// the time of the stage that the second one ends.
class StageClock : public ProgressSink {
 public:
  explicit StageClock(ProgressSink* next) : next_(next) {}
  void report(int percent) override {
    marks_.push_back({percent, std::chrono::steady_clock::now()});
    if (next_ != nullptr) next_->report(percent);
  }
  /// "read 0.123 s, copy 0.001 s, ..." for the stages that ended.
  [[nodiscard]] std::string summary() const {
    static constexpr const char* kStages[] = {"read", "copy", "normalise codes", "normalise items", "LSP-16",
                                              "join weights", "gather item vectors", "to numbers",
                                              "weighted sums", "complexity scores", "class codes",
                                              "assemble output", "write file"};
    std::string text;
    for (std::size_t i = 1; i < marks_.size() && i <= std::size(kStages); ++i) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, " %.3f s", std::chrono::duration<double>(marks_[i].at - marks_[i - 1].at).count());
      text += (i == 1 ? "" : ", ") + std::string(kStages[i - 1]) + seconds;
    }
    return text;
  }

 private:
  struct Mark {
    int percent;
    std::chrono::steady_clock::time_point at;
  };
  ProgressSink* next_;
  std::vector<Mark> marks_;
};

/// A path as the file system tells paths apart: absolute, with "." and ".." and the links
/// of the folders that exist resolved, and on Windows in one case.
std::filesystem::path::string_type samePathKey(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path given = platform::pathFromUtf8(path);
  std::error_code ec;
  fs::path full = fs::weakly_canonical(given, ec);
  if (ec) full = fs::absolute(given, ec).lexically_normal();
  fs::path::string_type key = full.native();
#ifdef _WIN32
  // Upper case as the system's file names compare, whatever the user's language.
  if (!key.empty()) {
    std::wstring upper(key.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.data(), static_cast<int>(key.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (length > 0) key.assign(upper.data(), static_cast<std::size_t>(length));
  }
#endif
  return key;
}

/// For each input whose grouped file is also that of an earlier input, the earlier input's
/// index: grouping both would make the second replace the first's grouped file.
std::vector<std::optional<std::size_t>> earlierWithSameOutput(const std::vector<std::string>& outputs) {
  std::vector<std::optional<std::size_t>> earlier(outputs.size());
  std::map<std::filesystem::path::string_type, std::size_t> first;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto [at, added] = first.emplace(samePathKey(outputs[i]), i);
    if (!added) earlier[i] = at->second;
  }
  return earlier;
}

}  // namespace

int runGroupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool errIsTerminal) {
  std::string outputFolder;
  std::vector<std::string> inputs;
  bool optionsEnded = false;
  bool stageTimes = false;
  bool report = false;
  std::optional<std::string> explainLine;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      out << kUsage;
      return 0;
    }
    if (!optionsEnded && arg == "--version") {
      out << "qelvo-group " << kVersion << '\n';
      return 0;
    }
    if (!optionsEnded && (arg == "-o" || arg == "--output")) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        err << "qelvo-group: " << arg << " needs a folder\n" << kUsage;
        return 2;
      }
      outputFolder = args[++i];
    } else if (!optionsEnded && arg == "--explain") {
      if (i + 1 >= args.size()) {
        err << "qelvo-group: --explain needs a line number\n" << kUsage;
        return 2;
      }
      explainLine = args[++i];
    } else if (!optionsEnded && arg == "--stage-times") {
      stageTimes = true;
    } else if (!optionsEnded && arg == "--report") {
      report = true;
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      err << "qelvo-group: unknown option " << arg << '\n' << kUsage;
      return 2;
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) {
    err << "qelvo-group: no episode file given\n" << kUsage;
    return 2;
  }
  if (explainLine) {
    if (inputs.size() != 1 || !outputFolder.empty() || stageTimes || report) {
      err << "qelvo-group: --explain takes one episode file and no other option\n" << kUsage;
      return 2;
    }
    return runExplainCommand(*explainLine, inputs.front(), out, err);
  }

  std::vector<std::string> outputs;
  outputs.reserve(inputs.size());
  for (const std::string& input : inputs) outputs.push_back(groupedFilePath(input, outputFolder));
  const std::vector<std::optional<std::size_t>> refused = earlierWithSameOutput(outputs);

  int status = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    if (refused[i]) {
      const std::string& other = inputs[*refused[i]];
      err << "qelvo-group: " << input << ": not grouped: ";
      if (samePathKey(input) == samePathKey(other)) {
        err << "the same file as " << other << ", given before\n";
      } else {
        err << "its grouped file " << outputs[i] << " would replace that of " << other
            << "; group files of the same name into different folders (-o DIR), one call for each folder\n";
      }
      status = 1;
      continue;
    }
    FileRunRequest request;
    request.inputPath = input;
    request.outputPath = outputs[i];
    request.report = report;
    TerminalProgress progress(err, input);
    StageClock clock(errIsTerminal ? &progress : nullptr);
    if (errIsTerminal) request.sink = &progress;
    if (stageTimes) request.sink = &clock;

    const FileRunOutcome outcome = groupOneFile(request);
    if (errIsTerminal) progress.clear();
    if (outcome.failure) {
      err << "qelvo-group: " << outcome.failure->message() << '\n';
      status = 1;
      continue;
    }
    const std::size_t records = outcome.result->size();
    char timing[32];
    std::snprintf(timing, sizeof timing, "%.3f", outcome.info.seconds);
    err << input << ": " << records << (records == 1 ? " record" : " records") << " grouped into "
        << request.outputPath << " in " << timing << " s\n";
    if (stageTimes) err << input << ": " << clock.summary() << '\n';
    for (const RunWarning& warning : outcome.warnings) {
      err << "qelvo-group: warning: " << input << ": " << warning.message << '\n';
    }
    if (outcome.reportFailure) {
      err << "qelvo-group: " << outcome.reportFailure->message() << '\n';
      status = 1;
    }
  }
  return status;
}

}  // namespace qelvo
