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
  // Every file the JSON can name, so that the documentation check sees each key.
  info.input = qelvo::platform::FileFacts{info.inputPath, 93456789, "2026-03-05T12:59:30Z",
                                          "3c8727e019a42b444667a587b6001251becadabbb36bfed8087a92c18882d111"};
  info.grouped = qelvo::platform::FileFacts{info.outputPath, 98765432, "2026-03-05T13:07:09Z",
                                            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"};
  info.furtherFiles = {{"problems", "Problem list",
                        {arguments[0] + "/episodes_problems.csv", 812, "2026-03-05T13:07:09Z",
                         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}};
  info.options = qelvo::runOptions(arguments[0], true);
  if (const std::optional<qelvo::RunError> failure =
          qelvo::writeReports(qelvo::test::fullSummary(), qelvo::test::fullWarnings(), info)) {
    std::fprintf(stderr, "%s\n", failure->message().c_str());
    return 1;
  }
  const qelvo::ReportPaths paths = qelvo::reportPathsOf(info);
  std::printf("%s\n%s\n", paths.html.c_str(), paths.json.c_str());
  return 0;
}
