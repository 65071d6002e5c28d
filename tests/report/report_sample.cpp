// Writes the reports of a large extract's summary, filled in by hand, into a folder: the
// page that the browser test renders.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "report_fixture.h"
#include "report/run_report.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = qelvo::platform::commandLineArguments(argc, argv);
  if (arguments.size() != 1) {
    std::fputs("usage: qelvo-report-sample FOLDER\n", stderr);
    return 2;
  }
  qelvo::ReportInfo info;
  // The input's folder is only shown; its markup must come out as text.
  info.inputPath = "/srv/extracts/Ward 3 & <North>/episodes.csv";
  info.outputPath = arguments[0] + "/episodes_grouped.csv";
  info.date = qelvo::localDateTime(std::chrono::system_clock::now());
  info.seconds = 1.734;
  if (const std::optional<qelvo::RunError> failure =
          qelvo::writeReports(qelvo::test::fullSummary(), qelvo::test::fullWarnings(), info)) {
    std::fprintf(stderr, "%s\n", failure->message().c_str());
    return 1;
  }
  const qelvo::ReportPaths paths = qelvo::reportPathsOf(info);
  std::printf("%s\n%s\n", paths.html.c_str(), paths.json.c_str());
  return 0;
}
