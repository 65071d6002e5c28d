#include "cli/group_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>

#include <CLI/CLI.hpp>

#include "cli/explain_command.h"
#include "cli/self_test_command.h"
#include "cli/terminal_text.h"
#include "embed/file_run.h"
#include "report/problem_workbook.h"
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
    "usage: qelvo-group [-o DIR] [--report] [--problems] [--problems-xlsx] FILE...\n"
    "       qelvo-group --explain LINE FILE\n"
    "       qelvo-group --self-test\n"
    "Groups each episode file (CSV, 59 fields a record, no header line) and writes\n"
    "<stem>_grouped.csv into DIR, or beside the input file when -o is not given.\n"
    "\n"
    "  -o DIR, --output DIR  folder that receives the grouped files (made when it does\n"
    "                        not exist); also -oDIR and --output=DIR\n"
    "  --stage-times         print how long each stage of each run took\n"
    "  --report              also write <stem>_report.html and <stem>_report.json beside\n"
    "                        each grouped file: what the run counted, its warnings, and\n"
    "                        the input and grouped files' SHA-256 digests\n"
    "  --problems            also write <stem>_problems.csv beside each grouped file: one\n"
    "                        row for each problem of each record (invalid codes, short\n"
    "                        records, repeated ids, 999Z, incomplete ratings and the\n"
    "                        missing values that decided a code), for programs\n"
    "  --problems-xlsx       also write the same list as <stem>_problems.xlsx, an Excel\n"
    "                        workbook for people: every id and value kept as text, a\n"
    "                        Summary sheet first; with or without --problems\n"
    "  --explain LINE        print how the record that starts on LINE of FILE is graded,\n"
    "                        and write no file\n"
    "  --self-test           group the reference records built into the program, check\n"
    "                        each class code against the one expected, and write no file\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 every file grouped, 1 some file failed, 2 usage error (--self-test:\n"
    "0 passed, 1 failed). The grouped file, the list and the reports of a file take their\n"
    "names together once all are written, or none does. Stopped by Ctrl-C or a signal, it\n"
    "removes its temporary files and ends by that signal (the shell's $? is 128 + the\n"
    "signal, 130 for Ctrl-C).\n";

/// A progress bar on a terminal, redrawn in place on one line that fits its width.
class TerminalProgress : public ProgressSink {
 public:
  TerminalProgress(std::ostream& err, std::string label, int columns)
      : err_(err), label_(std::move(label)), columns_(columns) {}
  void report(int percent) override {
    err_ << '\r' << progressLine(percent, label_, columns_) << "\x1b[K" << std::flush;
  }
  void clear() { err_ << "\r\x1b[K" << std::flush; }

 private:
  std::ostream& err_;
  std::string label_;
  int columns_;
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
    std::string text;
    for (std::size_t i = 1; i < marks_.size() && i <= kRunStages.size(); ++i) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, " %.3f s", std::chrono::duration<double>(marks_[i].at - marks_[i - 1].at).count());
      text += (i == 1 ? "" : ", ") + std::string(kRunStages[i - 1].name) + seconds;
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

namespace {

struct GroupOptions {
  std::string outputFolder;
  std::vector<std::string> inputs;
  bool stageTimes = false;
  bool report = false;
  bool problems = false;
  bool problemWorkbook = false;
  bool selfTest = false;
  std::optional<std::string> explainLine;
};

/// CLI11's reason in this program's words where it speaks of counts ("--output: At Most 1
/// required but received 2") or of arguments not expected; any other as CLI11 gives it.
std::string usageErrorText(const std::string& reason) {
  for (const std::string_view extras : {"The following argument was not expected: ",
                                        "The following arguments were not expected: "}) {
    if (reason.starts_with(extras)) return "unknown option " + reason.substr(extras.size());
  }
  const std::size_t colon = reason.find(": ");
  if (colon == std::string::npos) return reason;
  const std::string option = reason.substr(0, colon);
  const std::string_view rest = std::string_view(reason).substr(colon + 2);
  if (rest.starts_with("At Most 1 required")) return option + " is given more than once; give it once";
  if (rest == "1 required DIR missing") return option + " needs a folder";
  if (rest == "1 required LINE missing") return option + " needs a line number";
  return reason;
}

/// Reads the options as people type them (`-o DIR`, `-oDIR`, `--output DIR`,
/// `--output=DIR`, `--` before files that start with a dash). Returns the exit status when
/// the command ends here: 0 after --help or --version, 2 after a usage error.
std::optional<int> parseOptions(const std::vector<std::string>& args, GroupOptions& options, std::ostream& out,
                                std::ostream& err) {
#ifdef _WIN32
  // What Windows users type for help. "?" cannot be in a file's name there, so this is
  // never a file.
  if (args.size() == 1 && args.front() == "/?") {
    out << kUsage;
    return 0;
  }
#endif
  CLI::App app("", "qelvo-group");
  app.set_help_flag();  // our own usage text, not the one CLI11 would compose
  // The options are the "-" and "--" forms on every system: on Windows CLI11 would also
  // take "/name", and so refuse a file given as /data/x.csv, as Git Bash and wine users
  // type paths from the root of the drive.
  app.allow_windows_style_options(false);
  bool help = false;
  bool version = false;
  std::string explainLine;
  const auto once = CLI::MultiOptionPolicy::Throw;
  app.add_flag("-h,--help", help)->multi_option_policy(once);
  app.add_flag("--version", version)->multi_option_policy(once);
  app.add_option("-o,--output", options.outputFolder)->type_name("DIR")->multi_option_policy(once);
  app.add_flag("--stage-times", options.stageTimes)->multi_option_policy(once);
  app.add_flag("--report", options.report)->multi_option_policy(once);
  app.add_flag("--problems", options.problems)->multi_option_policy(once);
  app.add_flag("--problems-xlsx", options.problemWorkbook)->multi_option_policy(once);
  app.add_flag("--self-test", options.selfTest)->multi_option_policy(once);
  CLI::Option* explain = app.add_option("--explain", explainLine)->type_name("LINE")->multi_option_policy(once);
  app.add_option("FILE", options.inputs);

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // --help next to a mistake still shows the help.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
      out << kUsage;
      return 0;
    }
    err << "qelvo-group: " << oneLine(usageErrorText(error.what())) << '\n' << kUsage;
    return 2;
  }
  if (help) {
    out << kUsage;
    return 0;
  }
  if (version) {
    out << "qelvo-group " << kVersion << '\n';
    return 0;
  }
  if (app.count("--output") > 0 && options.outputFolder.empty()) {
    err << "qelvo-group: -o needs a folder\n" << kUsage;
    return 2;
  }
  if (explain->count() > 0) options.explainLine = explainLine;
  if (options.problemWorkbook && !workbooksWritten()) {
    err << "qelvo-group: --problems-xlsx: " << kNoWorkbooks << '\n';
    return 2;
  }
  if (options.selfTest) {
    if (!options.inputs.empty() || app.count("--output") > 0 || options.stageTimes || options.report ||
        options.problems || options.problemWorkbook || options.explainLine) {
      err << "qelvo-group: --self-test takes no episode file and no other option\n" << kUsage;
      return 2;
    }
    return std::nullopt;
  }
  // Every path this prints or opens, in the system's own form, the output folder too: under
  // wine "/data/out" and "\data\out" were seen to name different folders (the Linux root's
  // and the current drive's), so the folder was made in one and written into in the other.
  for (std::string& input : options.inputs) input = platform::systemPath(input);
  options.outputFolder = platform::systemPath(options.outputFolder);
  if (options.inputs.empty()) {
    err << "qelvo-group: no episode file given\n" << kUsage;
    return 2;
  }
  if (options.explainLine &&
      (options.inputs.size() != 1 || !options.outputFolder.empty() || options.stageTimes || options.report ||
       options.problems || options.problemWorkbook)) {
    err << "qelvo-group: --explain takes one episode file and no other option\n" << kUsage;
    return 2;
  }
  return std::nullopt;
}

}  // namespace

int runGroupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int terminalColumns) {
  GroupOptions options;
  if (const std::optional<int> status = parseOptions(args, options, out, err)) return *status;
  const std::vector<std::string>& inputs = options.inputs;
  if (options.selfTest) return runSelfTestCommand(out, err);
  if (options.explainLine) return runExplainCommand(*options.explainLine, inputs.front(), out, err);
  const bool onTerminal = terminalColumns > 0;

  std::vector<std::string> outputs;
  outputs.reserve(inputs.size());
  for (const std::string& input : inputs) outputs.push_back(groupedFilePath(input, options.outputFolder));
  const std::vector<std::optional<std::size_t>> refused = earlierWithSameOutput(outputs);

  std::size_t grouped = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    if (refused[i]) {
      const std::string& other = inputs[*refused[i]];
      err << "qelvo-group: " << oneLine(input) << ": not grouped: ";
      if (samePathKey(input) == samePathKey(other)) {
        err << "the same file as " << oneLine(other) << ", given before\n";
      } else {
        err << "its grouped file " << oneLine(outputs[i]) << " would replace that of " << oneLine(other)
            << "; group files of the same name into different folders (-o DIR), one call for each folder\n";
      }
      continue;
    }
    FileRunRequest request;
    request.inputPath = input;
    request.outputPath = outputs[i];
    request.outputFolder = options.outputFolder;
    request.report = options.report;
    request.problems = options.problems;
    request.problemWorkbook = options.problemWorkbook;
    TerminalProgress progress(err, input, terminalColumns);
    StageClock clock(onTerminal ? &progress : nullptr);
    if (onTerminal) request.sink = &progress;
    if (options.stageTimes) request.sink = &clock;

    const FileRunOutcome outcome = groupOneFile(request);
    if (onTerminal) progress.clear();
    if (outcome.failure) {
      err << "qelvo-group: " << oneLine(outcome.failure->message()) << '\n';
      continue;
    }
    const std::size_t records = outcome.result->size();
    char timing[32];
    std::snprintf(timing, sizeof timing, "%.3f", outcome.info.seconds);
    err << oneLine(input) << ": " << records << (records == 1 ? " record" : " records") << " grouped into "
        << oneLine(request.outputPath) << " in " << timing << " s\n";
    if (options.stageTimes) err << oneLine(input) << ": " << clock.summary() << '\n';
    for (const RunWarning& warning : outcome.warnings) {
      err << "qelvo-group: warning: " << oneLine(input) << ": " << oneLine(warning.message) << '\n';
    }
    ++grouped;
  }
  const std::size_t notGrouped = inputs.size() - grouped;
  if (inputs.size() > 1) {
    err << grouped << (grouped == 1 ? " file" : " files") << " grouped, " << notGrouped << " not\n";
  }
  return notGrouped == 0 ? 0 : 1;
}

}  // namespace qelvo
