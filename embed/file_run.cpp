#include "embed/file_run.h"

#include <chrono>
#include <filesystem>

#include "episode_file/grouped_file_name.h"
#include "platform/platform.h"

namespace qelvo {

std::string groupedFilePath(const std::string& inputPath, const std::string& outputFolder) {
  const std::string name = groupedFileName(inputPath);
  if (!outputFolder.empty()) {
    std::string path = outputFolder;
    const char last = path.back();
    if (last != '/' && last != pathSeparator()) path += pathSeparator();
    return platform::systemPath(path + name);
  }
  const std::filesystem::path folder = platform::pathFromUtf8(inputPath).parent_path();
  if (folder.empty()) return name;
  return platform::systemPath(platform::utf8FromPath(folder / platform::pathFromUtf8(name)));
}

FileRunOutcome groupOneFile(const FileRunRequest& request) {
  RunRequest run;
  run.inputPath = request.inputPath;
  run.outputPath = request.outputPath;
  run.sink = request.sink;
  run.stop = request.stop;

  FileRunOutcome outcome;
  const auto startedAt = std::chrono::system_clock::now();
  const auto started = std::chrono::steady_clock::now();
  Result<GroupingResult> result = GroupingRun::perform(run);
  outcome.info.inputPath = request.inputPath;
  outcome.info.outputPath = request.outputPath;
  outcome.info.date = localDateTime(startedAt);
  outcome.info.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!result) {
    outcome.failure = result.error();
    return outcome;
  }
  outcome.warnings = warningsOf(result->summary);
  if (request.report) outcome.reportFailure = writeReports(result->summary, outcome.warnings, outcome.info);
  outcome.result = std::move(result.value());
  return outcome;
}

}  // namespace qelvo
