/*
 * Tests the explanation of a single record, chosen by the line it starts on. Most tests call
 * runGroupCommand in this process and check exit status, output and error text together: 2 for a
 * bad line or usage, 1 for a file that cannot be read, 0 with the class code on the last line of
 * the output. The last test runs the built program once over the example file, then explains that
 * file line by line and compares the codes of both ways.
 */
#include "cli/explain_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/group_command.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome group(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = runGroupCommand(args, out, err, false);
  return {status, out.str(), err.str()};
}

/// The last line of `text`, which ends with a line break.
std::string lastLine(const std::string& text) {
  // For shorter text size() - 2 would wrap round; an empty text or a lone line break has an empty
  // last line.
  if (text.size() < 2) return "";
  // Searches from before the final line break for the one that ends the previous line: in
  // "ab\ncd\n" it is at 2, so "cd" starts at 3 and has 6 - 2 - 2 = 2 characters. With a single
  // line rfind gives npos, and the unsigned arithmetic wraps to start 0 and length size() - 1.
  return text.substr(text.rfind('\n', text.size() - 2) + 1, text.size() - text.rfind('\n', text.size() - 2) - 2);
}

/// The last field of every record of a grouped file, its class code: records end at a line
/// break outside double quotes.
std::vector<std::string> groupedCodes(const std::string& grouped) {
  std::vector<std::string> codes;
  bool quoted = false;
  std::string field;
  for (const char c : grouped) {
    // A doubled quote inside a field switches twice and so leaves the state as it was. Commas and
    // line breaks within quotes are skipped by the next line and end neither field nor record.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') {
      field.clear();
    } else if (c == '\n') {
      // A record is added at its line break, so one without a final break would not be returned.
      codes.push_back(field);
      field.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  return codes;
}

TEST(ExplainCommand, LinesThatHoldNoRecordStartAreUsageErrors) {
  test::TempFolder folder;
  // Line 1: a record. Lines 2 and 3: one record, a quoted field across them. Line 4: empty.
  // Line 5: the last record.
  const std::string file = folder.write("in.csv", "a,1\n\"b\nc\",1\n\nd,2\n");
  struct Case {
    std::string line;
    std::string message;
  };
  // Texts that are no positive number, or one too large for 64 bits, are refused by the option
  // itself. The last three are valid numbers that fail against the file, and the message names the
  // file and the line where a record does start.
  const Case cases[] = {
      {"x", "--explain: \"x\" is not a line number"},
      {"3x", "--explain: \"3x\" is not a line number"},
      {"-1", "--explain: \"-1\" is not a line number"},
      {"", "--explain: \"\" is not a line number"},
      {"0", "--explain: \"0\" is not a line number"},
      {"99999999999999999999999", "is not a line number"},
      {"6", file + ": line 6: the line lies after the last record of the file, which starts on line 5"},
      {"3", file + ": line 3: the line is inside the record that starts on line 2"},
      {"4", file + ": line 4: the line is empty and holds no record; the next record starts on line 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    const Outcome outcome = group({"--explain", c.line, file});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.csv"});  // nothing written

  const Outcome second = group({"--explain", "2", file});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(lastLine(second.out), "999Z");
  EXPECT_EQ(second.err, "");
}

TEST(ExplainCommand, WithAnotherOptionOrFileCountIsAUsageError) {
  test::TempFolder folder;
  const std::string a = folder.write("a.csv", "a\n");
  const std::string b = folder.write("b.csv", "b\n");
  // In turn: two files, no file, no line number, an output folder, and stage times, none of which
  // go with an explanation.
  const std::vector<std::vector<std::string>> cases = {
      {"--explain", "1", a, b}, {"--explain", "1"}, {"--explain"}, {"--explain", "1", "-o", folder.path(), a},
      {"--stage-times", "--explain", "1", a}};
  for (const auto& args : cases) {
    const Outcome outcome = group(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("usage: qelvo-group"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.csv", "b.csv"}));
}

TEST(ExplainCommand, AFileTheReaderRefusesFailsAsARunDoes) {
  test::TempFolder folder;
  const std::string missing = folder.path("missing.csv");
  const std::string refused = folder.write("refused.csv", "ok\n\"open\n");
  for (const std::string& file : {missing, refused}) {
    const Outcome outcome = group({"--explain", "1", file});
    EXPECT_EQ(outcome.status, 1);
    // Finding the text at position 0 means that the message starts with it.
    EXPECT_EQ(outcome.err.rfind("qelvo-group: " + file + ": ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_NE(group({"--explain", "1", refused}).err.find("line 2: a quoted field has no closing double quote"),
            std::string::npos);
}

// Every line of the example file: each record's explanation ends with the code that
// qelvo-group writes for it, and the lines that no record starts on are refused.
TEST(ExplainProgram, EveryRecordOfTheExampleEndsWithItsGroupedCode) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows qelvo-group is run through CreateProcessW by tests/windows";
#endif
  test::TempFolder folder;
  const std::string input = folder.write("input.csv", test::readBytes(QELVO_EXAMPLES_DIR "/input.csv"));
  // The process helper gets a folder of its own, so nothing it may leave there shows in the
  // entries compared at the end.
  test::TempFolder scratch;
  const test::ProcessOutput run =
      test::runProcess("\"" QELVO_GROUP_EXE "\" \"" + input + "\"", scratch);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> grouped = groupedCodes(folder.read("input_grouped.csv"));
  ASSERT_EQ(grouped.size(), 1500u);

  const std::string content = folder.read("input.csv");
  // Counts line breaks inside quoted fields as well, so there are more lines than records wherever
  // a record spans two.
  const auto lines = static_cast<std::uint64_t>(std::count(content.begin(), content.end(), '\n'));
  std::vector<std::string> explained;
  std::uint64_t refused = 0;
  for (std::uint64_t line = 1; line <= lines; ++line) {
    const Outcome outcome = group({"--explain", std::to_string(line), input});
    if (outcome.status == 2) {
      // Expects the record to start on the line just before, which holds as long as no record of
      // the example spans more than two lines and no line is empty.
      EXPECT_NE(outcome.err.find("the line is inside the record that starts on line " + std::to_string(line - 1)),
                std::string::npos)
          << outcome.err;
      ++refused;
      continue;
    }
    ASSERT_EQ(outcome.status, 0) << "line " << line << ": " << outcome.err;
    explained.push_back(lastLine(outcome.out));
  }
  // Each line either starts one of the 1500 records or is refused.
  EXPECT_EQ(refused, lines - 1500);
  EXPECT_EQ(explained, grouped);

  // The explaining run itself writes nothing.
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"input.csv", "input_grouped.csv"}));
}

}  // namespace
}  // namespace qelvo
