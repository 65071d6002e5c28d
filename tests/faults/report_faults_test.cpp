// A disk that fills up while the reports are written: neither report replaces the earlier
// one, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "faults/run_checks.h"
#include "faults/scratch_file_system.h"
#include "support/temp_folder.h"
#include "report/report_fixture.h"
#include "report/run_report.h"

namespace qelvo::faults {
namespace {

namespace fs = std::filesystem;
using test::FolderSnapshot;
using test::snapshot;
using test::writeBytes;

TEST(ReportFaults, AFullDiskReplacesNeitherReport) {
  std::string why;
  const std::unique_ptr<ScratchFileSystem> scratch = ScratchFileSystem::mount(256 << 10, why);
  if (!scratch) GTEST_SKIP() << "no small file system to fill: " << why;
  const fs::path folder = scratch->folder();
  writeBytes(folder / "episodes_report.html", "an earlier HTML report\n");
  writeBytes(folder / "episodes_report.json", "an earlier JSON report\n");
  const FolderSnapshot before = snapshot(folder);

  // The JSON report keeps every text whole: one of 300 KB is more than the disk holds, while
  // the HTML report, which shortens it, fits.
  RunSummary summary = test::smallSummary();
  summary.codedFields[0].topInvalid = {{std::string(300 << 10, 'x'), 1, 2}};
  ReportInfo info;
  info.inputPath = "/data/episodes.csv";
  info.outputPath = (folder / "episodes_grouped.csv").string();
  const std::optional<RunError> failure = writeReports(summary, {}, info);

  ASSERT_TRUE(failure);
  expectRefusal(*failure, reportPathsOf(info).json, 0,
                {"the JSON report could not be written", "no space left on device", "free disk space"});
  EXPECT_EQ(snapshot(folder), before);
}

}  // namespace
}  // namespace qelvo::faults
