/*
 * Checks the JSON and HTML reports of a run, mostly by building one from a hand-filled summary and
 * searching its text for fragments that must or must not occur. The JSON of the small extract is
 * also compared whole with a stored file, and one test takes its summary from a real grouping run
 * instead. Later tests write both reports into a temporary folder and look at what is left there,
 * on success and on failure. The last ones change the process's time zone and put it back
 * afterwards. Many expected fragments include exact markup and spacing, so a change of layout
 * alone can fail them.
 */
#include "report/run_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "classification/class_code_meaning.h"
#include "episode_file/episode_reader.h"
#include "report_fixture.h"
#include "run/grouping_run.h"
#include "report/report_text.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

// Everything here is fixed, the date included, so that two reports of the same summary are equal
// byte for byte. The stored small_report.json is compared with a report made from these values:
// changing one that the JSON shows means changing that file too.
ReportInfo smallInfo() {
  ReportInfo info;
  info.inputPath = "/data/ward 3/episodes.csv";
  info.outputPath = "/data/out/episodes_grouped.csv";
  // The same instant as the grouped file's modification time below, 13:07:09Z, given with an
  // offset of one hour.
  info.date = "2026-03-05T14:07:09+01:00";
  info.version = "1.1.0";
  info.seconds = 0.25;
  info.input = platform::FileFacts{"/data/ward 3/episodes.csv", 4321, "2026-03-05T12:59:30Z",
                                   "3c8727e019a42b444667a587b6001251becadabbb36bfed8087a92c18882d111"};
  info.grouped = platform::FileFacts{"/data/out/episodes_grouped.csv", 4526, "2026-03-05T13:07:09Z",
                                     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"};
  info.furtherFiles = {{"problems", "Problem list",
                        {"/data/out/episodes_problems.csv", 812, "2026-03-05T13:07:09Z",
                         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}};
  info.options = runOptions("/data/out", true);
  return info;
}

// Binary mode keeps line ends as they are on disk, which a comparison by bytes needs. A file that
// cannot be opened gives an empty string, not an error, so callers have to check for that.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------
// JSON

// The example is docs/report.md's too: a change of a key or of the layout shows here first.
TEST(ReportJson, TheSmallExtractGivesTheDocumentedReport) {
  // Checked for content first: otherwise a missing file would show up as a long mismatch against
  // an empty text.
  const std::string expected = readFile(fs::path(QELVO_TEST_DATA_DIR) / "data" / "small_report.json");
  ASSERT_FALSE(expected.empty()) << "data/small_report.json is missing";
  // Compares the whole text, so the order of keys, the indentation and the final line end count as
  // well as the values.
  EXPECT_EQ(reportJson(test::smallSummary(), test::smallWarnings(), smallInfo()), expected);
}

TEST(ReportJson, CarriesTheRepeatedIdsARunFound) {
  using test::sampleRecord;
  // An id quoted in one record and not in another is one id, given as its value.
  const std::string content = sampleRecord("E1") + "\n" + sampleRecord("\"E,2\"") + "\n" + sampleRecord("\"E1\"") +
                              "\n" + sampleRecord("\"E,2\"") + "\n" + sampleRecord("E3") + "\n";
  Result<EpisodeFile> file = parseEpisodeFile(content, "in.csv");
  ASSERT_TRUE(file.ok());
  // Moves the parsed file into the run; file must not be read after this.
  const Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), RunRequest{});
  ASSERT_TRUE(result.ok());
  const std::string json = reportJson(result->summary, warningsOf(result->summary), smallInfo());
  // The searches below start here, so that an equal fragment earlier in the report cannot satisfy
  // them.
  const std::size_t ids = json.find("\"repeatedIds\": {");
  ASSERT_NE(ids, std::string::npos);
  for (const char* part : {"\"count\": 2,", "{\"id\": \"E1\", \"count\": 2, \"lines\": [1, 3]}",
                           "{\"id\": \"E,2\", \"count\": 2, \"lines\": [2, 4]}"}) {
    EXPECT_NE(json.find(part, ids), std::string::npos) << part;
  }
  // The warning's key, as opposed to the section's name found above: the same finding has to
  // appear in both places.
  EXPECT_NE(json.find("\"key\": \"repeatedIds\""), std::string::npos);
}

TEST(ReportJson, NothingToReportStillGivesEveryKey) {
  ReportInfo info = smallInfo();
  // JSON has no notation for NaN, so the duration has to come out as null.
  info.seconds = std::numeric_limits<double>::quiet_NaN();
  info.input.reset();
  info.grouped.reset();
  info.furtherFiles.clear();
  info.options.clear();
  const std::string json = reportJson(RunSummary{}, {}, info);
  for (const char* part : {"\"seconds\": null", "\"options\": []", "\"files\": {}", "\"warnings\": []",
                           "\"classCodes\": []", "\"total\": 0",
                           "\"firstRecordKeyCodes\": 0", "\"topInvalid\": []", "\"examples\": []"}) {
    EXPECT_NE(json.find(part), std::string::npos) << part;
  }
  // The five coded fields and four instruments are listed even when the summary was never filled,
  // so a reader of the JSON can rely on their entries.
  EXPECT_EQ(occurrences(json, "\"field\": "), 5u);
  EXPECT_EQ(occurrences(json, "\"rated\": "), 4u);
}

// ---------------------------------------------------------------------------------------
// HTML

TEST(ReportHtml, TheHeadingNamesEachFileByPathSizeTimeAndDigest) {
  ReportInfo info = smallInfo();
  // An option that holds blanks is shown in double quotes, the others bare. The quotes are added
  // before the markup is escaped, which is why they appear as entities in the expected text.
  info.options = {"-o", "D:\\Ward <3> out", "--report"};
  const std::string html = reportHtml(test::smallSummary(), {}, info);
  const std::size_t end = html.find("</header>");
  ASSERT_NE(end, std::string::npos);
  // Only the part up to the header's end is searched: a path or digest further down the page would
  // not do.
  const std::string heading = html.substr(0, end);
  for (const char* part : {"/data/ward 3/episodes.csv", "4,321 bytes, modified 2026-03-05T12:59:30Z",
                           "3c8727e019a42b444667a587b6001251becadabbb36bfed8087a92c18882d111",
                           "4,526 bytes, modified 2026-03-05T13:07:09Z",
                           "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                           "<th scope=\"row\">Problem list</th>", "/data/out/episodes_problems.csv",
                           "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                           "-o &quot;D:\\Ward &lt;3&gt; out&quot; --report"}) {
    EXPECT_NE(heading.find(part), std::string::npos) << part;
  }
  // Without the files' facts (a run that took no digests), the paths as given.
  ReportInfo plain = smallInfo();
  plain.input.reset();
  plain.grouped.reset();
  plain.furtherFiles.clear();
  plain.options.clear();
  const std::string page = reportHtml(test::smallSummary(), {}, plain);
  // Searches the whole page, not just the heading: without facts no label for a digest may be left
  // over anywhere.
  EXPECT_EQ(page.find("SHA-256"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\">Options</th><td>none</td>"), std::string::npos);
}


// Puts markup into each kind of text that comes from the extract: invalid texts of a coded field,
// invalid texts of an instrument, and repeated ids. The id would close its table cell and row if
// it were written as it is, and the bytes FF FE are not UTF-8. The two alerts have different
// numbers, so a failure shows which table let its text through.
RunSummary hostileSummary() {
  RunSummary s = test::smallSummary();
  s.codedFields[0].topInvalid = {{"<script>alert(1)</script>", 2, 3}, {"a & b \"q\" 'q'", 1, 4}, {"\xFF\xFE", 1, 5}};
  s.instruments[1].topInvalid = {{"<img src=x onerror=alert(2)>", 1, 9}};
  s.repeatedIds = {{"</td></tr><tr><td>", 2, {1, 2}}};
  return s;
}

TEST(ReportHtml, EveryTextOfTheFileIsEscaped) {
  ReportInfo info = smallInfo();
  info.inputPath = "/data/<b>x</b>/in&out.csv";
  info.input->path = info.inputPath;  // the heading shows the absolute path
  // The path and the warning reach the page by other ways than the summary's tables, so they carry
  // markup of their own.
  const std::vector<RunWarning> warnings = {{"headerLine", "line 1 holds <i>id</i> & \"setting\""}};
  const std::string html = reportHtml(hostileSummary(), warnings, info);

  // The bare "<script" and "<img" also fail if the page itself gains such an element. The last
  // entry is a raw byte, which may appear only as a mark.
  for (const char* raw : {"<script", "<img", "<b>x", "<i>id", "</td></tr><tr><td>", "in&out", "\xFF"}) {
    EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  }
  // The escaped forms have to be there too; otherwise a page that dropped the texts would pass.
  // "Line" has a capital because the report turns the warning into a sentence.
  for (const char* escaped : {"&lt;script&gt;alert(1)&lt;/script&gt;", "a &amp; b &quot;q&quot; &#39;q&#39;",
                              "&lt;img src=x onerror=alert(2)&gt;", "&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;",
                              "/data/&lt;b&gt;x&lt;/b&gt;/in&amp;out.csv", "Line 1 holds &lt;i&gt;id&lt;/i&gt; &amp;",
                              "<span class=\"mark\">0xFF</span><span class=\"mark\">0xFE</span>"}) {
    EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
  }
  // validUtf8() changes only what is ill-formed, so an equal result means that the whole page is
  // valid UTF-8.
  EXPECT_EQ(validUtf8(html), html);
}

// An id that holds a line break, quoted in a warning, and a path with a control character
// show the marks of the texts of the file, never a replacement character.
TEST(ReportHtml, ControlCharactersInWarningsAndPathsShowAsMarks) {
  ReportInfo info = smallInfo();
  // The literal is split because "3" is a hexadecimal digit and would otherwise become part of the
  // escape.
  info.inputPath = "/data/ward\x1F" "3/in.csv";
  info.input->path = info.inputPath;
  const std::vector<RunWarning> warnings = {
      {"repeatedIds", "1 id occurs more than once (the first, \"two\nlines\", on lines 1 and 2)"}};
  const std::string html = reportHtml(test::smallSummary(), warnings, info);
  EXPECT_NE(html.find("&quot;two<span class=\"mark\">LF</span>lines&quot;"), std::string::npos);
  EXPECT_NE(html.find("/data/ward<span class=\"mark\">U+001F</span>3/in.csv"), std::string::npos);
  // U+FFFD, the replacement character, in UTF-8.
  EXPECT_EQ(html.find("\xEF\xBF\xBD"), std::string::npos);
}

// Warnings are one clause in lower case on standard error; the report makes each a sentence.
TEST(ReportWarnings, AreSentencesInBothReports) {
  // The first needs both a capital and a full stop. The second starts with a digit and already
  // ends in a full stop, so it has to stay as it is, without a second one.
  const std::vector<RunWarning> warnings = {
      {"noRecords", "the file holds no records, so the grouped file is empty; check it"},
      {"repeatedIds", "2 ids occur more than once."}};
  const std::string html = reportHtml(test::smallSummary(), warnings, smallInfo());
  const std::string json = reportJson(test::smallSummary(), warnings, smallInfo());
  EXPECT_NE(html.find("<li>The file holds no records, so the grouped file is empty; check it.</li>"),
            std::string::npos);
  EXPECT_NE(html.find("<li>2 ids occur more than once.</li>"), std::string::npos);
  EXPECT_NE(json.find("\"message\": \"The file holds no records, so the grouped file is empty; check it.\""),
            std::string::npos);
  EXPECT_NE(json.find("\"message\": \"2 ids occur more than once.\""), std::string::npos);
  EXPECT_EQ(warnings[0].message.front(), 't');  // the standard-error form is left as it is
}

TEST(ReportHtml, CountsHaveThousandsSeparatorsWhileJsonAndLinesStayPlain) {
  RunSummary s;
  s.records = 2000000;
  s.firstRecordLine = 1234567;
  // The two counts add up to the 2,000,000 records.
  s.classCodes = {{ClassCode("222A"), 1886979}, {ClassCode("999Z"), 113021}};
  s.ungroupedSetting = 113021;
  s.repeatedIdCount = 1;
  // The id occurs 1500 times but only two lines are kept, so the table ends the list with an
  // ellipsis. Line numbers get no separators, as they are looked up in the file rather than read
  // as amounts.
  s.repeatedIds = {{"E1", 1500, {1000, 2500}}};
  const std::string html = reportHtml(s, {}, smallInfo());
  // The last two are labels of the chart: 2,000,000 is no code's count but the end of the scale,
  // to which the highest count, 1,886,979, is rounded up.
  for (const char* part : {"<td>2,000,000</td>", "<td class=\"n\">1,886,979</td>", "<td class=\"n\">113,021</td>",
                           "<td class=\"n\">1,500</td><td>1000, 2500, \xE2\x80\xA6</td>", "on line 1234567,",
                           ">2,000,000</text>", ">113,021</text>"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(html.find("2000000"), std::string::npos);
  const std::string json = reportJson(s, {}, smallInfo());
  EXPECT_NE(json.find("\"total\": 2000000"), std::string::npos);
  EXPECT_NE(json.find("\"count\": 113021"), std::string::npos);
  EXPECT_EQ(json.find("2,000,000"), std::string::npos);
}

TEST(ReportHtml, PrintedPagesCarryTheFileNameAndPageNOfM) {
  ReportInfo info = smallInfo();
  // The quotes are in the folder's name, and the page header carries the file's name alone.
  info.inputPath = "/data/ward \"3\"/a<b>&c.csv";
  const std::string html = reportHtml(test::smallSummary(), {}, info);
  // Inside a style element entities are not decoded, so the markup characters are written as CSS
  // escapes. The blank after each one ends it: without it "\3C" followed by "b" would be read as
  // the single code 3CB.
  const std::size_t page = html.find("@page {\n  @top-left { content: \"Run report: a\\3C b\\3E \\26 c.csv\";");
  EXPECT_NE(page, std::string::npos);
  // In a style sheet for print alone, which the report window leaves out.
  const std::size_t print = html.find("<style media=\"print\">");
  // Together these place the rule between the print style sheet's start and its end. A fragment
  // that is not found gives npos, the largest value, so a missing style sheet or rule fails here
  // as well.
  EXPECT_LT(print, page);
  EXPECT_LT(page, html.find("</style>", print));
  EXPECT_NE(html.find("@bottom-right { content: \"page \" counter(page) \" of \" counter(pages);"), std::string::npos);
}

TEST(ReportHtml, AnEmptyFileIsSaidToHoldNoRecords) {
  const std::string html = reportHtml(RunSummary{}, {}, smallInfo());
  // The usual sentence about recognised records has to give way, not stand beside the one for an
  // empty file.
  EXPECT_EQ(html.find("were recognised"), std::string::npos);
  EXPECT_NE(html.find("<h2>Records graded \"999Z\"</h2>\n<p>The file holds no records.</p>"), std::string::npos);
}

TEST(ReportHtml, FetchesNothingAndRunsNothing) {
  // The large extract with its warnings gives the fullest page, so more of the report's parts are
  // searched than with the small one.
  const std::string html = reportHtml(test::fullSummary(), test::fullWarnings(), smallInfo());
  // "http:" also rules out a namespace address on the chart's SVG element; inside an HTML page the
  // element needs none.
  for (const char* part : {"<script", "<link", "<iframe", "<object", "<embed", "<img", "src=", "href=", "url(",
                           "@import", "http:", "https:", "on" "load="}) {
    EXPECT_EQ(html.find(part), std::string::npos) << part;
  }
  // rfind() from position 0 can match only at the start, so nothing may come before the document
  // type, not even a byte order mark.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
}

TEST(ReportHtml, WarningsComeBeforeTheFiguresAndTheirAbsenceIsSaid) {
  const std::string with = reportHtml(test::smallSummary(), test::smallWarnings(), smallInfo());
  const std::size_t warning = with.find("2 ids are held by more than one record, the first &quot;E1002&quot;");
  ASSERT_NE(warning, std::string::npos);
  // The class name has to come before the text, so the warning stands inside its box and not just
  // somewhere above the figures.
  EXPECT_LT(with.find("class=\"warnings\""), warning);
  EXPECT_LT(warning, with.find("<h2>Records</h2>"));
  EXPECT_EQ(with.find("No warnings"), std::string::npos);

  const std::string without = reportHtml(test::smallSummary(), {}, smallInfo());
  EXPECT_EQ(without.find("class=\"warnings\""), std::string::npos);
  // If "No warnings" were missing, find() would give npos and the comparison would fail, so this
  // checks its presence and its place at once.
  EXPECT_LT(without.find("No warnings"), without.find("<h2>Records</h2>"));
}

TEST(ReportHtml, ListsEachCodeThatOccursWithItsCountShareAndMeaning) {
  RunSummary s = test::smallSummary();
  s.classCodes.emplace_back(ClassCode("143A"), 0);  // counted, but no record has it
  const std::string html = reportHtml(s, {}, smallInfo());
  // Shares are of the 40 records, with one decimal even when it is 0: 3 / 40 is 7.5 % and 2 / 40
  // is 5.0 %. A no-break space keeps the figure and its sign on one line.
  const std::pair<const char*, const char*> rows[] = {
      {"101Z", "<td class=\"n\">3</td><td class=\"n\">7.5\xC2\xA0%</td>"},
      {"1121A", "<td class=\"n\">2</td><td class=\"n\">5.0\xC2\xA0%</td>"},
      {"222B1", "<td class=\"n\">6</td><td class=\"n\">15.0\xC2\xA0%</td>"},
      {"999Z", "<td class=\"n\">4</td><td class=\"n\">10.0\xC2\xA0%</td>"},
  };
  for (const auto& [code, figures] : rows) {
    // Built as one piece from the code to its meaning, so a count beside the wrong code cannot
    // pass.
    const std::string row = std::string("<tr><td class=\"code\"><code>") + code + "</code></td>" + figures + "<td>" +
                            htmlText(describeClassCode(code)) + "</td></tr>";
    EXPECT_NE(html.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(html.find("<code>143A</code>"), std::string::npos);
  // The summary now has 12 entries, but the one with a count of 0 is left out of the number as it
  // is out of the table.
  EXPECT_NE(html.find("11 of the 92 class codes occur"), std::string::npos);
}

TEST(ReportHtml, SharesNeverRoundToNoneOrAll) {
  RunSummary s;
  s.records = 3000;
  // 1 of 3000 is 0.03 %, which would round to 0.0, and 2999 of 3000 is 99.97 %, which would round
  // to 100.0. The bounds "<0.1" and ">99.9" say instead that there are some, but not all.
  s.classCodes = {{ClassCode("101Z"), 1}, {ClassCode("999Z"), 2999}};
  s.ungroupedSetting = 2999;
  const std::string html = reportHtml(s, {}, smallInfo());
  EXPECT_NE(html.find("<code>101Z</code></td><td class=\"n\">1</td><td class=\"n\">&lt;\xC2\xA0" "0.1\xC2\xA0%"),
            std::string::npos);
  EXPECT_NE(html.find("<code>999Z</code></td><td class=\"n\">2,999</td><td class=\"n\">&gt;\xC2\xA0" "99.9\xC2\xA0%"),
            std::string::npos);

  // With no records a share would be 0 divided by 0; neither a "nan" nor an empty chart may reach
  // the page.
  const std::string empty = reportHtml(RunSummary{}, {}, smallInfo());
  EXPECT_NE(empty.find("the file holds no records"), std::string::npos);
  EXPECT_EQ(empty.find("nan"), std::string::npos);
  EXPECT_EQ(empty.find("<svg"), std::string::npos);
}

// Each bar's length is its code's count on one scale, in the codes' order, in one column
// or (many codes) two.
TEST(ReportHtml, TheChartHasOneBarACodeInProportionToItsCount) {
  for (const RunSummary& s : {test::smallSummary(), test::fullSummary()}) {
    SCOPED_TRACE(s.records);
    const std::string html = reportHtml(s, {}, smallInfo());
    std::vector<double> widths;
    // Takes every rect element of the page as a bar, so one drawn for anything else, such as a
    // background, would break the count below.
    for (std::size_t at = html.find("<rect "); at != std::string::npos; at = html.find("<rect ", at + 1)) {
      // The 7 is the length of width=" and leads to the number's first digit.
      const std::size_t width = html.find("width=\"", at) + 7;
      widths.push_back(std::stod(html.substr(width, html.find('"', width) - width)));
    }
    // Stops here on a mismatch, because the loop below pairs bars and codes by index. Both
    // summaries hold only codes that occur; one with a count of 0 would have no bar.
    ASSERT_EQ(widths.size(), s.classCodes.size());
    // The scale from the longest bar, whose rounding to a tenth errs least in proportion.
    const std::size_t longest = static_cast<std::size_t>(std::max_element(widths.begin(), widths.end()) - widths.begin());
    const double perRecord = widths[longest] / static_cast<double>(s.classCodes[longest].second);
    EXPECT_GT(perRecord, 0.0);
    for (std::size_t i = 0; i < widths.size(); ++i) {
      // A bar of some records is never thinner than a line.
      const double expected = std::max(1.0, perRecord * static_cast<double>(s.classCodes[i].second));
      // A width rounded to a tenth is off by at most 0.05, and the scale taken from the longest
      // bar, also rounded, adds at most another 0.05. The rest of 0.11 leaves room for
      // floating-point error.
      EXPECT_NEAR(widths[i], expected, 0.11) << s.classCodes[i].first.view();
    }
  }
}

// The window draws its chart on this scale too. The end is the longest bar rounded up to a
// round number, not far past it: 113,021 once ran to 200,000.
TEST(ReportChart, ScaleEndsAtTheHighestCountRoundedUp) {
  struct Case {
    std::uint64_t highest;
    std::uint64_t step;
    std::uint64_t end;
  };
  // The end is the first multiple of the step that reaches the highest count: 113021 with step
  // 40000 passes 80000 and ends at 120000. A count that is itself a multiple is the end, as 1500
  // is, while 1501 goes on to 2000. From 5 upwards these cases have three to five steps. With a
  // highest count of 0 the end is still 1, so that dividing by it stays possible.
  for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{5, 1, 5}, Case{6, 2, 6}, Case{7, 2, 8}, Case{9, 2, 10},
                        Case{10, 2, 10}, Case{11, 4, 12}, Case{47, 10, 50}, Case{51, 20, 60}, Case{96, 20, 100},
                        Case{501, 200, 600}, Case{1500, 500, 1500}, Case{1501, 500, 2000}, Case{6000, 2000, 6000},
                        Case{113021, 40000, 120000}, Case{2000000, 500000, 2000000}}) {
    SCOPED_TRACE(c.highest);
    const ChartScale scale = chartScale(c.highest);
    EXPECT_EQ(scale.step, c.step);
    EXPECT_EQ(scale.end, c.end);
  }
}

TEST(ReportChart, BarsAreTheCodesThatOccurInTextOrder) {
  RunSummary s;
  // The code in the middle has a count of 0 and gets no bar; its neighbours keep their order.
  s.classCodes = {{ClassCode("101Z"), 3}, {ClassCode("222B1"), 0}, {ClassCode("999Z"), 7}};
  EXPECT_EQ(classCodeBars(s), (std::vector<std::pair<std::string, std::uint64_t>>{{"101Z", 3}, {"999Z", 7}}));
  EXPECT_TRUE(classCodeBars(RunSummary{}).empty());
}

TEST(ReportHtml, ALongTextOfTheFileIsShortenedOnACharacterBoundary) {
  RunSummary s = test::smallSummary();
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xC3\xA9";  // é: two bytes each
  // 100 characters but 200 bytes, so a limit counted in bytes would give a different cut.
  s.codedFields[4].topInvalid = {{text, 1, 2}};
  const std::string html = reportHtml(s, {}, smallInfo());
  std::string shown;
  for (int i = 0; i < 60; ++i) shown += "\xC3\xA9";
  // The bracket before the text and the ellipsis after it fix the length at exactly 60 characters,
  // where finding the text alone would also accept more.
  EXPECT_NE(html.find(">" + shown + "\xE2\x80\xA6</code>"), std::string::npos);
  EXPECT_EQ(validUtf8(html), html);
}

// ---------------------------------------------------------------------------------------
// Writing the files

TEST(ReportPaths, BesideTheGroupedFileNamedAfterTheInput) {
  struct Case {
    const char* input;
    const char* output;
    const char* html;
    const char* json;
  };
  // The folder comes from the output and the name from the input, less its last extension:
  // "extract.v2.csv" keeps ".v2". In the last case backslashes separate folders and ".CSV" counts
  // as an extension, on whatever platform the test runs.
  const Case cases[] = {
      {"in.csv", "in_grouped.csv", "in_report.html", "in_report.json"},
      {"/data/extract.v2.csv", "/out/extract.v2_grouped.csv", "/out/extract.v2_report.html",
       "/out/extract.v2_report.json"},
      {"C:\\Data\\ward.CSV", "out/ward_grouped.csv", "out/ward_report.html", "out/ward_report.json"},
  };
  for (const Case& c : cases) {
    ReportInfo info;
    info.inputPath = c.input;
    info.outputPath = c.output;
    const ReportPaths paths = reportPathsOf(info);
    // Compared as paths, so that on Windows either kind of separator is accepted.
    EXPECT_EQ(fs::path(paths.html), fs::path(c.html)) << c.input;
    EXPECT_EQ(fs::path(paths.json), fs::path(c.json)) << c.input;
  }
}

class WriteReportsTest : public ::testing::Test {
 protected:
  // Has to be declared before info: members are initialised in this order, and info's initialiser
  // asks the folder for paths.
  test::TempFolder folder;
  ReportInfo info = [this] {
    ReportInfo i = smallInfo();
    // Only these two paths move into the temporary folder; the file facts keep the made-up paths
    // of smallInfo(). The "out" folder is not created here, as one test needs it to be missing.
    i.inputPath = folder.path("in/ward 3.csv");
    i.outputPath = folder.path("out/ward 3_grouped.csv");
    return i;
  }();
};

TEST_F(WriteReportsTest, WritesBothReportsAndNothingElse) {
  fs::create_directories(folder.path("out"));
  // An older report in the way has to be replaced, not kept or reported as a failure.
  folder.write("out/ward 3_report.json", "an earlier report");
  const std::optional<RunError> failure = writeReports(test::smallSummary(), test::smallWarnings(), info);
  ASSERT_FALSE(failure) << failure->message();
  // The full list of the folder shows that no temporary file is left behind.
  EXPECT_EQ(folder.entries("out"),
            (std::vector<std::string>{"ward 3_report.html", "ward 3_report.json"}));
  // Reports made anew from the same values have to match what was written, which works because the
  // date comes from info and not from the clock.
  EXPECT_EQ(folder.read("out/ward 3_report.html"), reportHtml(test::smallSummary(), test::smallWarnings(), info));
  EXPECT_EQ(folder.read("out/ward 3_report.json"), reportJson(test::smallSummary(), test::smallWarnings(), info));
}

TEST_F(WriteReportsTest, AMissingFolderWritesNothingAndSaysWhatToDo) {
  const std::optional<RunError> failure = writeReports(test::smallSummary(), {}, info);
  // Ends the test before failure is dereferenced, which an empty optional does not allow.
  ASSERT_TRUE(failure);
  // Neither file can be written here, and the error names the JSON report.
  EXPECT_EQ(failure->file, reportPathsOf(info).json);
  EXPECT_NE(failure->reason.find("the output folder does not exist; choose an existing folder"), std::string::npos)
      << failure->reason;
  // The missing folder must not be created on the way to the error.
  EXPECT_FALSE(fs::exists(folder.path("out")));
}

// Neither report is replaced when one cannot be: the pair on the disk stays one run's.
TEST_F(WriteReportsTest, AFolderInTheWayOfOneReportKeepsTheOtherAsItWas) {
  // A folder with the HTML report's name lets that file fail while the JSON report could still be
  // written.
  fs::create_directories(folder.path("out/ward 3_report.html"));
  folder.write("out/ward 3_report.json", "an earlier report");
  const std::optional<RunError> failure = writeReports(test::smallSummary(), {}, info);
  ASSERT_TRUE(failure);
  // The error names the report that is blocked, here the HTML one.
  EXPECT_EQ(failure->file, reportPathsOf(info).html);
  EXPECT_NE(failure->reason.find("a folder has the HTML report's name; rename or move that folder"),
            std::string::npos)
      << failure->reason;
  EXPECT_EQ(folder.read("out/ward 3_report.json"), "an earlier report");
  // The names alone are the same as after a success; what matters is that nothing else, such as a
  // half-finished file, lies beside them.
  EXPECT_EQ(folder.entries("out"),
            (std::vector<std::string>{"ward 3_report.html", "ward 3_report.json"}));
}

// ---------------------------------------------------------------------------------------
// The date

#ifndef _WIN32
class LocalDateTimeTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
 protected:
  // Copies the value into a string, since the pointer from getenv() may no longer be valid once
  // the test calls setenv().
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    if (zone != nullptr) saved_ = zone;
    hadZone_ = zone != nullptr;
  }
  // Runs after a failed test too. The time zone belongs to the whole process, so tests that follow
  // would otherwise see the last one set here; tzset() makes the C library take up the restored
  // value.
  void TearDown() override {
    if (hadZone_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string saved_;
  // Tells an unset TZ from one set to an empty text, which saved_ alone cannot: the first has to
  // be unset again, not set to nothing.
  bool hadZone_ = false;
};

TEST_P(LocalDateTimeTest, LocalFieldsWithTheirOffset) {
  // After TZ is set, tzset() has to come before the conversion, as not every local time function
  // reads the variable again by itself.
  const auto& [zone, expected] = GetParam();
  ::setenv("TZ", zone, 1);
  ::tzset();
  // 2023-11-14 22:13:20 UTC
  const auto when = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(999);
  EXPECT_EQ(localDateTime(when), expected);
}

// In TZ the sign is the reverse of the one shown: EST5 is five hours behind UTC and gives -05:00.
// IST-5:30 carries the time past midnight, 22:13 + 5:30 = 03:43 on the 15th, and XYZ+9:45 checks
// that a negative offset keeps its minutes. The zones are written as rules with no summer time, so
// the results do not depend on the zone data installed.
INSTANTIATE_TEST_SUITE_P(Zones, LocalDateTimeTest,
                         ::testing::Values(std::pair{"UTC0", "2023-11-14T22:13:20+00:00"},
                                           std::pair{"EST5", "2023-11-14T17:13:20-05:00"},
                                           std::pair{"IST-5:30", "2023-11-15T03:43:20+05:30"},
                                           std::pair{"XYZ+9:45", "2023-11-14T12:28:20-09:45"}));
#endif

}  // namespace
}  // namespace qelvo
