// Grouped-file names and output paths for the paths Windows users type or paste: drive
// letters, backslashes, UNC shares and non-ASCII names.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cli/group_command.h"
#include "episode_file/grouped_file_name.h"
#include "platform/platform.h"

namespace qelvo {
namespace {

// Two table-driven suites and one plain test compare computed names and paths with literal
// expected strings. The naming suite is compiled on every platform, so backslashes and drive
// colons must count as separators there too. The path suite and the separator test sit behind
// _WIN32, since their results use the Windows form. Each table row becomes its own test, and the
// PrintTo overloads label it in the output.
struct NamingCase {
  const char* inputPath;
  const char* groupedName;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// NamingCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.inputPath; }

class WindowsGroupedFileName : public ::testing::TestWithParam<NamingCase> {};

TEST_P(WindowsGroupedFileName, TakesTheStemOfTheLastComponent) {
  EXPECT_EQ(groupedFileName(GetParam().inputPath), GetParam().groupedName);
}

// Only the last extension goes: "a.b.csv" gives "a.b". A name that is nothing but ".csv" stays
// whole, as does the trailing dot of "file.". The dot in the folder "ward.b" must not cut "data".
// The literal after "Donn" is split because a hex escape takes every hex digit that follows, and
// the "e" of "es" would join \xA9.
INSTANTIATE_TEST_SUITE_P(
    DriveLettersAndBackslashes, WindowsGroupedFileName,
    ::testing::Values(NamingCase{"C:\\QELVO\\input.csv", "input_grouped.csv"},
                      NamingCase{"C:\\Users\\J\xC3\xB6rg\\Donn\xC3\xA9" "es\\\xC3\xA9pisodes 2024.csv",
                                 "\xC3\xA9pisodes 2024_grouped.csv"},
                      NamingCase{"C:episodes.csv", "episodes_grouped.csv"},
                      NamingCase{"c:x_grouped.csv", "x_grouped_grouped.csv"},
                      NamingCase{"\\\\server\\share\\ward.b\\data", "data_grouped.csv"},
                      NamingCase{"D:\\exports.2024\\.csv", ".csv_grouped.csv"},
                      NamingCase{"D:\\exports\\file.", "file._grouped.csv"},
                      NamingCase{"C:\\data/mixed\\a.b.csv", "a.b_grouped.csv"},
                      NamingCase{"C:/data/mixed/a.b.csv", "a.b_grouped.csv"},
                      NamingCase{"\\\\?\\C:\\long\\path\\in.csv", "in_grouped.csv"}));

#ifdef _WIN32

struct OutputPathCase {
  const char* inputPath;
  // Empty means the output goes beside the input.
  const char* outputFolder;
  const char* outputPath;
};

// The quotes keep an empty folder visible in the test output.
void PrintTo(const OutputPathCase& c, std::ostream* os) { *os << c.inputPath << " into '" << c.outputFolder << "'"; }

class WindowsGroupedFilePath : public ::testing::TestWithParam<OutputPathCase> {};

TEST_P(WindowsGroupedFilePath, JoinsFolderAndNameWithABackslash) {
  EXPECT_EQ(groupedFilePath(GetParam().inputPath, GetParam().outputFolder), GetParam().outputPath);
}

// "C:a.csv" must yield "C:a_grouped.csv": a backslash after the colon would turn a drive-relative
// path into one at the drive's root. "D:\out" and "D:\out\" give the same result, so a separator
// is added only when the folder lacks one.
INSTANTIATE_TEST_SUITE_P(
    BesideTheInputOrInAFolder, WindowsGroupedFilePath,
    ::testing::Values(OutputPathCase{"C:\\in\\a.csv", "", "C:\\in\\a_grouped.csv"},
                      OutputPathCase{"C:\\in\\\xC3\xA9t\xC3\xA9\\a.csv", "", "C:\\in\\\xC3\xA9t\xC3\xA9\\a_grouped.csv"},
                      OutputPathCase{"data\\a.csv", "", "data\\a_grouped.csv"},
                      OutputPathCase{"C:a.csv", "", "C:a_grouped.csv"},
                      OutputPathCase{"a.csv", "", "a_grouped.csv"},
                      OutputPathCase{"\\\\server\\share\\a.csv", "", "\\\\server\\share\\a_grouped.csv"},
                      OutputPathCase{"C:\\in\\a.csv", "D:\\out", "D:\\out\\a_grouped.csv"},
                      OutputPathCase{"C:\\in\\a.csv", "D:\\out\\", "D:\\out\\a_grouped.csv"},
                      // A folder or an input given with "/" (Qt's dialogs, scripts) in the system's form.
                      OutputPathCase{"C:\\in\\a.csv", "D:/out/", "D:\\out\\a_grouped.csv"},
                      OutputPathCase{"C:\\in\\a.csv", "C:/Users/ana/Nur lesen \xC3\xB6",
                                     "C:\\Users\\ana\\Nur lesen \xC3\xB6\\a_grouped.csv"},
                      OutputPathCase{"C:/Users/ana/x.csv", "", "C:\\Users\\ana\\x_grouped.csv"},
                      OutputPathCase{"//server/share/a.csv", "", "\\\\server\\share\\a_grouped.csv"}));

// The "\\?\" prefix must come through unchanged, as Windows does not convert slashes in such
// paths.
TEST(WindowsSystemPath, ShowsEverySeparatorAsABackslash) {
  EXPECT_EQ(platform::systemPath("C:/Users/ana\\data/x.csv"), "C:\\Users\\ana\\data\\x.csv");
  EXPECT_EQ(platform::systemPath("\\\\?\\C:\\long\\in.csv"), "\\\\?\\C:\\long\\in.csv");
}

#endif

}  // namespace
}  // namespace qelvo
