/*
 * Renders the summary, warnings and facts of one run as a JSON and an HTML report and hands both
 * to a set of files. The two texts are built wholly in memory from the same inputs before a file
 * is created, so their counts agree. JSON goes through JsonWriter, which keeps track of commas and
 * indentation; HTML grows in one string to which the append functions add their sections in page
 * order. Text that comes from the input passes htmlText or fileText on its way into the page, and
 * cssString on its way into a style element. A caller that passes its own file set to writeReports
 * has to commit it.
 */
#include "report/run_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "classification/class_code_meaning.h"
#include "episode_file/colnames.h"
#include "episode_file/grouped_file_name.h"
#include "platform/platform.h"
#include "report/number_format.h"
#include "report/report_text.h"

namespace qelvo {

namespace {

/// The name of field `index` of colnames; a summary filled in by hand may hold any index.
std::string fieldName(std::size_t index) {
  if (index < kFieldCount) return std::string(colnames[index]);
  // Indexes are 0-based and names for readers 1-based: index 59 gives "field 60".
  return "field " + std::to_string(index + 1);
}

// ---------------------------------------------------------------------------------------
// JSON

/// Writes JSON with two spaces of indentation a level: values, keys and containers in the
/// order the report calls them, commas and line breaks where they belong. A container
/// opened as a line stands on one line, for the small records of which a report has many.
class JsonWriter {
 public:
  enum Layout { kIndented, kLine };

  // Keeps a reference to `out`, which must outlive the writer; text is appended there as the calls
  // are made.
  explicit JsonWriter(std::string& out) : out_(out) {}

  // Must be followed by exactly one value or container. The comma goes in before the key, and
  // `afterKey_` tells the value that follows to add none.
  JsonWriter& key(std::string_view name) {
    separate();
    appendJsonString(out_, name);
    out_ += ": ";
    afterKey_ = true;
    return *this;
  }
  void beginObject(Layout layout = kIndented) { open('{', layout); }
  void endObject() { close('}'); }
  void beginArray(Layout layout = kIndented) { open('[', layout); }
  void endArray() { close(']'); }
  void text(std::string_view value) {
    separate();
    appendJsonString(out_, value);
  }
  // With overloads for std::uint64_t and double alone, a plain int would be ambiguous; that is why
  // callers cast or brace their numbers to std::uint64_t.
  void number(std::uint64_t value) {
    separate();
    out_ += std::to_string(value);
  }
  void number(double value) {
    separate();
    // JSON has no notation for infinity or NaN, so such a value becomes null and the document
    // still parses.
    out_ += std::isfinite(value) ? shortestDecimal(value) : "null";
  }
  void boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
  }

 private:
  struct Level {
    // True until the first key or value is written; it decides about the comma, and about the line
    // break before the closing bracket.
    bool empty = true;
    // The container stands on one line, and so does everything inside it.
    bool line = false;
  };

  /// Before a key, or a value that has none: a comma after an earlier element, then a new
  /// line indented to the container's level, or a blank within a line.
  void separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    // The outermost value has no container around it and so needs neither comma nor line break.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) out_ += level.line ? ", " : ",";
    level.empty = false;
    if (!level.line) {
      out_ += '\n';
      // Two blanks for each open container, this one included: the members of the outermost object
      // are indented by two.
      out_.append(2 * levels_.size(), ' ');
    }
  }
  void open(char bracket, Layout layout) {
    // Must come before the new level is pushed: the comma and the indentation of the bracket
    // belong to the surrounding container, which also stops being empty here.
    separate();
    out_ += bracket;
    // A container within a line stays on that line whatever layout it asks for, as the "lines"
    // array of a repeated id does.
    const bool line = layout == kLine || (!levels_.empty() && levels_.back().line);
    levels_.push_back({true, line});
  }
  void close(char bracket) {
    // Copied because the next line removes it. A container must be open here; a close without its
    // open would read from an empty vector.
    const Level level = levels_.back();
    levels_.pop_back();
    // Measured after the level is gone, so the bracket lines up with the line that opened it. An
    // empty container closes directly, as "{}" or "[]".
    if (!level.empty && !level.line) {
      out_ += '\n';
      out_.append(2 * levels_.size(), ' ');
    }
    out_ += bracket;
  }

  std::string& out_;
  std::vector<Level> levels_;  // one a container open
  // True between a key and its value.
  bool afterKey_ = false;
};

// Writes a key and its object, so an object must be open. An empty `modified` is written as an
// empty string here, while fileCell leaves it out.
void writeFileFacts(JsonWriter& json, std::string_view key, const platform::FileFacts& facts) {
  json.key(key).beginObject();
  json.key("path").text(facts.path);
  json.key("bytes").number(facts.bytes);
  json.key("modified").text(facts.modified);
  json.key("sha256").text(facts.sha256);
  json.endObject();
}

// Shared by coded fields and instruments, so that their lists have one form. Adds its own key to
// the object that is open.
void writeTextCounts(JsonWriter& json, const std::vector<TextCount>& texts) {
  json.key("topInvalid").beginArray();
  for (const TextCount& t : texts) {
    json.beginObject(JsonWriter::kLine);
    json.key("text").text(t.text);
    json.key("count").number(t.count);
    json.key("firstLine").number(t.firstLine);
    json.endObject();
  }
  json.endArray();
}

// ---------------------------------------------------------------------------------------
// HTML

/// A text of the episode file for a table cell: at most this many characters, so that one
/// long field cannot stretch a page.
constexpr std::size_t kShownCharacters = 60;

/// A text of the episode file in a visible box, so that blanks at its ends show.
std::string fileText(std::string_view text) {
  // The limit counts parts as shown, not bytes of HTML: a mark or a character reference counts
  // one, however long its markup is.
  return "<code class=\"text\">" + htmlFileText(text, kShownCharacters) + "</code>";
}

/// A count for a reader, with thousands separators.
std::string count(std::uint64_t value) { return withThousandsSeparators(value); }

/// A line of the file as an editor's "go to line" takes it: no separators, which would also
/// blur a list of lines.
std::string lineNumber(std::uint64_t value) { return std::to_string(value); }

/// `part` of `whole` as a percentage with one decimal; never "0.0 %" for some or "100.0 %"
/// for not all.
std::string share(std::uint64_t part, std::uint64_t whole) {
  // Also keeps the division below from a zero divisor, as for an instrument that no record rated.
  if (whole == 0) return "\xE2\x80\x93";  // en dash: no records, no share
  const double percent = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  // Below 0.05 one decimal would round to "0.0": 1 of 10,000 is 0.01 and shows as less than 0.1.
  // The literal is in two pieces because a hex escape takes every hex digit that follows, so the
  // "0" would become part of "\xA0".
  if (part > 0 && percent < 0.05) return "&lt;\xC2\xA0" "0.1\xC2\xA0%";
  // The same at the upper end: 9,999 of 10,000 is 99.99, which one decimal would round to "100.0".
  if (part < whole && percent >= 99.95) return "&gt;\xC2\xA0" "99.9\xC2\xA0%";
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, percent, std::chars_format::fixed, 1);
  // to_chars writes no terminating null, so the string is made from the range up to `end`.
  return std::string(text, end) + "\xC2\xA0%";
}

/// Seconds for a reader: two decimals (to_chars, which no locale changes).
std::string secondsText(double seconds) {
  // NaN, infinity and negative times have no sensible reading as a duration and become a word
  // instead.
  if (!std::isfinite(seconds) || seconds < 0) return "unknown";
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 2);
  return std::string(text, end) + "\xC2\xA0s";
}

/// The file name of a path, either separator counting.
std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The class names here are those the functions below write into their markup, so a name has to be
// changed in both places.
constexpr std::string_view kStyle = R"(
* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
html { color-scheme: light; }
body { font-family: "Segoe UI", "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; font-size: 14px;
  line-height: 1.4; color: #1b1f24; background: #fff; max-width: 62rem; margin: 1.5rem auto; padding: 0 1rem; }
h1 { font-size: 1.5rem; margin: 0 0 .6rem; word-break: break-all; }
h2 { font-size: 1.15rem; color: #1f4e79; border-bottom: 2px solid #1f4e79; padding-bottom: .1rem;
  margin: 1.6rem 0 .5rem; break-after: avoid; }
h2 + p { break-after: avoid; }
h3 { font-size: 1rem; margin: 1.1rem 0 .4rem; break-after: avoid; }
p { margin: .3rem 0 .6rem; }
p.note { color: #59636e; break-after: avoid; }
table { border-collapse: collapse; width: 100%; margin: .3rem 0 .8rem; }
th, td { border-bottom: 1px solid #d0d7de; padding: .25rem .5rem; text-align: left; vertical-align: top; }
thead th { background: #eef2f6; font-weight: 600; border-bottom: 1px solid #9aa6b2; }
thead { display: table-header-group; }
tr { break-inside: avoid; }
.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.facts th { width: 10rem; font-weight: 600; }
table.facts td, table.facts th { border-bottom: 1px solid #e5e9ee; }
.path { word-break: break-all; }
code.digest { word-break: break-all; }
code { font-family: "DejaVu Sans Mono", Consolas, "Courier New", monospace; font-size: .95em; }
code.text { background: #f3f4f6; border: 1px solid #d0d7de; border-radius: 3px; padding: 0 .25rem;
  white-space: pre-wrap; overflow-wrap: anywhere; }
.mark { font-family: "Segoe UI", "DejaVu Sans", Arial, sans-serif; font-size: .7em; font-weight: 600;
  background: #59636e; color: #fff; border-radius: 2px; padding: 0 .2em; margin: 0 .1em; vertical-align: .1em; }
td.code { white-space: nowrap; font-weight: 600; }
.warnings { background: #fff4e5; border: 1px solid #f0b35b; border-left: 6px solid #d97706;
  padding: .5rem 1rem .6rem; margin: 1rem 0 1.2rem; break-inside: avoid; }
.warnings h2 { color: #8a4b00; border: none; margin: 0 0 .3rem; padding: 0; }
.warnings ul { margin: 0; padding-left: 1.2rem; }
.warnings li { margin: .2rem 0; }
.no-warnings { background: #edf6ee; border-left: 6px solid #3c8d40; padding: .45rem 1rem; margin: 1rem 0 1.2rem; }
.muted { color: #59636e; }
ul.list { list-style: none; margin: 0; padding: 0; }
ul.list li { margin: 0 0 .15rem; }
figure { margin: .4rem 0 1rem; break-inside: avoid; }
.keep { break-inside: avoid; }
figcaption { color: #59636e; font-size: .9em; margin-bottom: .3rem; }
svg.chart { display: block; max-width: 100%; height: auto; }
footer { margin-top: 2rem; border-top: 1px solid #d0d7de; padding-top: .4rem; font-size: .85em; color: #59636e; }
@page { size: A4; margin: 15mm; }
@media print {
  body { font-size: 9pt; max-width: none; margin: 0; padding: 0; }
  th, td { padding: .15rem .4rem; }
  svg.chart { width: auto; max-height: 240mm; }
}
)";

/// `text` as a CSS string in a style element: in double quotes, marks in brackets, and no
/// markup character ("</style>" would end the element).
std::string cssString(std::string_view text) {
  std::string out = "\"";
  // A raw line break would end a CSS string early; shownPlainText has already made it "[LF]", and
  // other control characters likewise marks.
  for (const char c : shownPlainText(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '<' || c == '>' || c == '&') {
      // Markup characters as CSS escapes, so that the page holds none of them raw.
      out += c == '<' ? "\\3C " : c == '>' ? "\\3E " : "\\26 ";
    } else {
      out += c;
    }
  }
  return out + '"';
}

/// What each printed page carries in its margins: the input file's name, and where the page
/// stands among all.
std::string pageMargins(std::string_view inputName) {
  // The file name is the one variable part, and it stands inside a CSS string, hence cssString and
  // not htmlText.
  return "@page {\n  @top-left { content: " + cssString("Run report: " + std::string(inputName)) +
         "; font-size: 8pt; color: #59636e; }\n"
         "  @bottom-right { content: \"page \" counter(page) \" of \" counter(pages); font-size: 8pt; "
         "color: #59636e; }\n}\n";
}

/// An inline SVG chart: one horizontal bar a class code, its length the code's count. Many
/// codes stand in two columns on one scale, so that the chart fits on one printed page.
std::string barChart(const std::vector<std::pair<std::string, std::uint64_t>>& bars) {
  // Starts at 1 so that an empty list, or one of zeros, still gives a scale whose end can be
  // divided by.
  std::uint64_t highest = 1;
  for (const auto& [code, n] : bars) highest = std::max(highest, n);
  const ChartScale scale = chartScale(highest);
  const std::uint64_t step = scale.step;
  const std::uint64_t end = scale.end;

  constexpr int kWidth = 760;
  constexpr int kTop = 20;  // the scale's numbers
  constexpr int kRow = 15;
  constexpr int kBar = 10;
  // 30 bars still stand in one column; 31 go into two.
  const int columns = bars.size() > 30 ? 2 : 1;
  // Rounded up, so that no bar is left over: 31 bars in two columns make 16 rows, the second
  // column filling 15 of them.
  const int rows = (static_cast<int>(bars.size()) + columns - 1) / columns;
  const int columnWidth = kWidth / columns;
  const int label = 50;                   // the code, left of the bars
  const int room = columns == 1 ? 60 : 48;  // the count, right of the longest bar
  // What remains for the longest bar: 760 - 50 - 60 = 650 units in a single column, 380 - 50 - 48
  // = 282 in each of two.
  const int area = columnWidth - label - room;
  const int height = kTop + rows * kRow + 4;
  // Coordinates with one decimal. to_chars writes a point in any locale, where a decimal comma
  // would break the SVG attributes.
  const auto number = [](double value) {
    char text[32];
    const auto [last, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, last);
  };

  std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(kWidth) + ' ' + std::to_string(height) +
                    "\" width=\"" + std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
                    "\" role=\"img\" aria-label=\"Records by class code\" font-family=\"DejaVu Sans, Segoe UI, "
                    "Arial, sans-serif\" font-size=\"11\">\n";
  for (int column = 0; column < columns; ++column) {
    const int left = column * columnWidth + label;
    const auto x = [&](std::uint64_t value) {
      // Maps 0 to the left edge of the bars and the scale's end to the right edge. In a single
      // column, 150 on a scale to 300 lies at 50 + 650 / 2 = 375.
      return left + static_cast<double>(area) * static_cast<double>(value) / static_cast<double>(end);
    };
    // `end` is a multiple of `step`, so the last line falls on the scale's end. A step of 0 would
    // never finish; chartScale gives at least 1.
    for (std::uint64_t tick = 0; tick <= end; tick += step) {
      const std::string at = number(x(tick));
      svg += "<line x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + std::to_string(kTop - 4) + "\" y2=\"" +
             std::to_string(height) + "\" stroke=\"#d0d7de\" stroke-width=\"1\"/>";
      svg += "<text x=\"" + at + "\" y=\"" + std::to_string(kTop - 8) +
             "\" text-anchor=\"middle\" fill=\"#59636e\">" + count(tick) + "</text>\n";
    }
    for (int row = 0; row < rows; ++row) {
      // Codes run down the first column and then down the second: with 16 rows, row 0 of column 1
      // is bar 16.
      const std::size_t index = static_cast<std::size_t>(column * rows + row);
      // The last column may have fewer bars than rows.
      if (index >= bars.size()) break;
      const auto& [code, n] = bars[index];
      const int y = kTop + row * kRow;
      // Also the middle of the bar: it starts (15 - 10) / 2 = 2 below `y` and is 10 high, so its
      // centre is at 7, as is 15 / 2 in whole numbers.
      const std::string middle = std::to_string(y + kRow / 2);
      svg += "<text x=\"" + std::to_string(left - 5) + "\" y=\"" + middle +
             "\" text-anchor=\"end\" dominant-baseline=\"central\" font-family=\"DejaVu Sans Mono, Consolas, "
             "monospace\">" + htmlText(code) + "</text>";
      // A count above zero gets a bar at least one unit wide, or a code with a few records among
      // very many would seem to have none. "999Z" has a colour of its own, to stand out from the
      // graded codes.
      svg += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(y + (kRow - kBar) / 2) +
             "\" width=\"" + number(std::max(x(n) - left, n > 0 ? 1.0 : 0.0)) + "\" height=\"" +
             std::to_string(kBar) + "\" fill=\"" + (code == "999Z" ? "#b42318" : "#2f6fa8") + "\"/>";
      // Placed after the true end of the value, three units to the right; `room` was kept free for
      // the count of the longest bar.
      svg += "<text x=\"" + number(x(n) + 3) + "\" y=\"" + middle + "\" dominant-baseline=\"central\">" + count(n) +
             "</text>\n";
    }
    // The zero line is drawn last so that it lies over the left ends of the bars.
    svg += "<line x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(left) + "\" y1=\"" +
           std::to_string(kTop - 4) + "\" y2=\"" + std::to_string(height) +
           "\" stroke=\"#59636e\" stroke-width=\"1\"/>\n";
  }
  svg += "</svg>";
  return svg;
}

/// The most frequent invalid texts as a list: each text, how often, and where first.
std::string invalidTexts(const std::vector<TextCount>& texts, std::string_view unit) {
  if (texts.empty()) return "<span class=\"muted\">none</span>";
  std::string html = "<ul class=\"list\">";
  for (const TextCount& t : texts) {
    // `unit` is a singular noun and takes an "s" unless the count is 1. It goes in unescaped, so
    // callers pass fixed words.
    html += "<li>" + fileText(t.text) + " " + count(t.count) + "\xC2\xA0" + std::string(unit) +
            (t.count == 1 ? "" : "s") + ", <span class=\"muted\">first on line " + lineNumber(t.firstLine) +
            "</span></li>";
  }
  return html + "</ul>";
}

/// A file of the run in the heading: its path, and with its facts its size, modification
/// time and digest, for checking with sha256sum.
std::string fileCell(const std::string& path, const std::optional<platform::FileFacts>& facts) {
  // `path` is used only when there are no facts; otherwise the path in the facts is shown. That is
  // why further files, which come with facts, pass an empty one.
  if (!facts) return "<span class=\"path\">" + htmlText(path) + "</span>";
  std::string cell = "<span class=\"path\">" + htmlText(facts->path) + "</span><br><span class=\"muted\">" +
                     count(facts->bytes) + (facts->bytes == 1 ? " byte" : " bytes");
  if (!facts->modified.empty()) cell += ", modified " + htmlText(facts->modified);
  return cell + "</span><br>SHA-256 <code class=\"digest\">" + htmlText(facts->sha256) + "</code>";
}

/// The options as one would type them: a text with a blank, a quote or nothing in double quotes.
std::string optionsText(const std::vector<std::string>& options) {
  std::string text;
  for (const std::string& option : options) {
    // Tells the first option from later ones. This works for an empty option too, since that one
    // adds its two quotes.
    if (!text.empty()) text += ' ';
    // An empty option has to be quoted, or it would vanish from the line.
    if (!option.empty() && option.find_first_of(" \t\"") == std::string::npos) {
      text += option;
      continue;
    }
    text += '"';
    // Only quotes are escaped; a backslash stays as it is, so that a Windows path reads as typed.
    // The option a"b c becomes "a\"b c".
    for (const char c : option) text += c == '"' ? std::string("\\\"") : std::string(1, c);
    text += '"';
  }
  return text;
}

void appendFacts(std::string& html, const ReportInfo& info, const RunSummary& summary) {
  html += "<table class=\"facts\">\n";
  // Both label and value go in as HTML: whoever calls this escapes them first, as is done for the
  // labels of further files below.
  const auto row = [&html](std::string_view label, const std::string& value) {
    html += "<tr><th scope=\"row\">" + std::string(label) + "</th><td>" + value + "</td></tr>\n";
  };
  row("Input file", fileCell(info.inputPath, info.input));
  row("Grouped file", fileCell(info.outputPath, info.grouped));
  for (const FurtherFile& further : info.furtherFiles) row(htmlText(further.label), fileCell({}, further.facts));
  row("Run on", htmlText(info.date));
  row("Program", "QELVO Grouper " + htmlText(info.version));
  // The word "none" stands outside the code box, so that it cannot be taken for an option.
  row("Options", info.options.empty() ? std::string("none")
                                      : "<code class=\"text\">" + htmlText(optionsText(info.options)) + "</code>");
  row("Run time", secondsText(info.seconds));
  row("Records", count(summary.records));
  html += "</table>\n";
}

void appendWarnings(std::string& html, const std::vector<RunWarning>& warnings) {
  if (warnings.empty()) {
    html += "<p class=\"no-warnings\">No warnings: the file looks like an episode extract.</p>\n";
    return;
  }
  // One warning gives the heading "Warning", three give "3 warnings".
  html += "<section class=\"warnings\" id=\"warnings\">\n<h2>" +
          std::string(warnings.size() == 1 ? "Warning" : std::to_string(warnings.size()) + " warnings") +
          "</h2>\n<ul>\n";
  // The same sentence that the JSON report holds as "message", escaped as a whole.
  for (const RunWarning& w : warnings) html += "<li>" + htmlText(w.sentence()) + "</li>\n";
  html += "</ul>\n</section>\n";
}

void appendRecords(std::string& html, const RunSummary& s) {
  html += "<h2>Records</h2>\n<table>\n<thead><tr><th>What the file held</th><th class=\"n\">Records</th>"
          "<th class=\"n\">Share</th></tr></thead>\n<tbody>\n";
  // Labels are inserted as HTML, unescaped. `withShare` is false for lines that are not a part of
  // the records: their total, and the empty lines, which are not counted among them.
  const auto row = [&](std::string_view label, std::uint64_t n, bool withShare = true) {
    html += "<tr><td>" + std::string(label) + "</td><td class=\"n\">" + count(n) + "</td><td class=\"n\">" +
            (withShare ? share(n, s.records) : "") + "</td></tr>\n";
  };
  row("Records read", s.records, false);
  // The minimum keeps the unsigned subtraction from wrapping should a summary claim more ungrouped
  // records than records. With 100 records and 7 ungrouped it gives 93.
  row("Records with a class code other than \"999Z\"", s.records - std::min(s.records, s.ungrouped()));
  row("Records graded \"999Z\"", s.ungrouped());
  row("Records of fewer than 59 fields (the rest missing)", s.shortRecords);
  row("Records of a single field", s.singleFieldRecords);
  // The leading em space sets this line in under the one above. Its share is still that of all
  // records, not of the single-field ones.
  row("\xE2\x80\x83of them holding a semicolon", s.singleFieldWithSemicolon);
  row("\xE2\x80\x83of them holding a tab", s.singleFieldWithTab);
  row("Empty lines skipped (not records)", s.emptyLinesSkipped, false);
  html += "</tbody>\n</table>\n";
  // Without records there is no first record whose line could be named.
  if (s.records > 0) {
    html += std::string("<p>The first record, on line ") + lineNumber(s.firstRecordLine) + ", holds a valid code in " +
            count(static_cast<std::uint64_t>(s.firstRecordKeyCodes)) + " of setting, ageGroup and phase.</p>\n";
  }
}

void appendClassCodes(std::string& html, const RunSummary& s) {
  // Codes without records are already left out, so chart, table and the number in the heading all
  // speak of the same codes.
  const std::vector<std::pair<std::string, std::uint64_t>> occurring = classCodeBars(s);
  if (occurring.empty()) {
    html += "<h2>Class codes</h2>\n<p>No record was graded: the file holds no records.</p>\n";
    return;
  }
  // The heading goes to a new page with the chart rather than stay alone at a page's foot.
  html += "<div class=\"keep\">\n<h2>Class codes</h2>\n<p>" + std::to_string(occurring.size()) +
          " of the 92 class codes occur, in the order of their texts.</p>\n"
          "<figure>\n<figcaption>Records by class code</figcaption>\n" + barChart(occurring) +
          "\n</figure>\n</div>\n";
  html += "<table>\n<thead><tr><th>Code</th><th class=\"n\">Records</th><th class=\"n\">Share</th>"
          "<th>Meaning</th></tr></thead>\n<tbody>\n";
  for (const auto& [code, n] : occurring) {
    // Empty for a code the classification does not know; the row is kept and says so, so that its
    // records are not lost from the table.
    const std::string meaning = describeClassCode(code);
    html += "<tr><td class=\"code\"><code>" + htmlText(code) + "</code></td><td class=\"n\">" + count(n) +
            "</td><td class=\"n\">" + share(n, s.records) + "</td><td>" +
            (meaning.empty() ? "<span class=\"muted\">not a class code of this classification</span>"
                             : htmlText(meaning)) +
            "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n";
}

void appendUngrouped(std::string& html, const RunSummary& s) {
  html += "<h2>Records graded \"999Z\"</h2>\n";
  // Kept apart from the case below: an empty file has no ungrouped records either, but to say that
  // every record was recognised would mislead.
  if (s.records == 0) {
    html += "<p>The file holds no records.</p>\n";
    return;
  }
  if (s.ungrouped() == 0) {
    html += "<p>No record was graded \"999Z\": every record's setting and age group were recognised.</p>\n";
    return;
  }
  html += "<table>\n<thead><tr><th>Reason</th><th class=\"n\">Records</th><th class=\"n\">Share</th></tr>"
          "</thead>\n<tbody>\n";
  // The three reasons exclude one another as labelled: a record with neither value recognised
  // belongs to the third row, not to the first two as well.
  const auto row = [&](std::string_view reason, std::uint64_t n) {
    html += "<tr><td>" + std::string(reason) + "</td><td class=\"n\">" + count(n) + "</td><td class=\"n\">" +
            share(n, s.records) + "</td></tr>\n";
  };
  row("Setting not recognised (age group recognised)", s.ungroupedSetting);
  row("Age group not recognised (setting recognised)", s.ungroupedAgeGroup);
  row("Neither setting nor age group recognised", s.ungroupedBoth);
  html += "<tr><th scope=\"row\">All records graded \"999Z\"</th><td class=\"n\"><strong>" + count(s.ungrouped()) +
          "</strong></td><td class=\"n\">" + share(s.ungrouped(), s.records) + "</td></tr>\n</tbody>\n</table>\n";
}

void appendFieldQuality(std::string& html, const RunSummary& s) {
  if (s.records == 0) {
    html += "<h2>Field quality</h2>\n<p>The file holds no records.</p>\n";
    return;
  }
  // The sentence about kept texts is added only when the summary says its list of invalid texts is
  // incomplete, because the order of the most frequent texts is then no longer certain.
  html += "<h2>Field quality</h2>\n<h3>Coded fields</h3>\n"
          "<p class=\"note\">As read, before normalisation. An invalid text counts as code \"9\"; a missing value "
          "is an empty field or one that a short record lacks." +
          std::string(s.invalidTextsComplete ? ""
                                             : " The file holds more different invalid texts than the report keeps "
                                               "(65,536, or 8 MiB of them): the texts listed are counted exactly, "
                                               "but one first met after those may occur more often than a text "
                                               "listed. Every count of invalid values is of all records.") +
          "</p>\n"
          "<table>\n<thead><tr><th>Field</th><th>Valid codes: records</th><th class=\"n\">Missing</th>"
          "<th class=\"n\">Invalid</th><th>Most frequent invalid texts</th></tr></thead>\n<tbody>\n";
  // One row a field. The valid codes form a list within the cell, since fields differ in how many
  // codes they have.
  for (const CodedFieldSummary& f : s.codedFields) {
    std::string valid = "<ul class=\"list\">";
    for (const auto& [code, n] : f.valid) {
      valid += "<li><code>" + htmlText(code) + "</code>: " + count(n) + "</li>";
    }
    valid += "</ul>";
    // `field` is 0-based and the column shown 1-based, the same number as "column" in the JSON
    // report.
    html += "<tr><td><strong>" + htmlText(fieldName(f.field)) + "</strong><br><span class=\"muted\">column " +
            std::to_string(f.field + 1) + "</span></td><td>" + valid + "</td><td class=\"n\">" + count(f.missing) +
            "</td><td class=\"n\">" + count(f.invalid) + "</td><td>" + invalidTexts(f.topInvalid, "record") +
            "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n";

  html += "<h3>Instruments</h3>\n"
          "<p class=\"note\">Rated: records with at least one item not missing. Complete: of those, the records "
          "with every item valid. Invalid values: items neither missing nor valid, over all records (counted as "
          "\"9\").</p>\n"
          "<table>\n<thead><tr><th>Instrument</th><th class=\"n\">Rated</th><th class=\"n\">Complete</th>"
          "<th class=\"n\">Invalid values</th><th>Most frequent invalid texts</th></tr></thead>\n<tbody>\n";
  for (const InstrumentSummary& i : s.instruments) {
    // The last 0-based field is firstField + items - 1, which makes the 1-based last column
    // firstField + items. A first field of 10 with 12 items gives columns 11 to 22.
    const std::string columns = std::to_string(i.items) + " items, columns " + std::to_string(i.firstField + 1) +
                                "\xE2\x80\x93" + std::to_string(i.firstField + i.items);
    // The share of complete records is taken of the rated ones, not of all. Invalid texts are
    // counted as values here, because one record can hold several in the items of an instrument.
    html += "<tr><td><strong>" + htmlText(i.name) + "</strong><br><span class=\"muted\">" + columns +
            "</span></td><td class=\"n\">" + count(i.rated) +
            "</td><td class=\"n\">" + count(i.complete) + "<br><span class=\"muted\">" + share(i.complete, i.rated) +
            "</span></td><td class=\"n\">" + count(i.invalid) + "</td><td>" + invalidTexts(i.topInvalid, "value") +
            "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n";
}

void appendRepeatedIds(std::string& html, const RunSummary& s) {
  html += "<h2>Repeated ids</h2>\n";
  if (s.repeatedIdCount == 0) {
    html += "<p>Every id (field <code>id</code>) is held by one record only.</p>\n";
    return;
  }
  // The count is of all repeated ids, while `repeatedIds` may hold just the first of them; the
  // sentence says how many are listed when the two differ.
  html += "<p>" + count(s.repeatedIdCount) + (s.repeatedIdCount == 1 ? " id is" : " ids are") +
          " held by more than one record";
  if (s.repeatedIds.size() < s.repeatedIdCount) {
    html += "; the first " + std::to_string(s.repeatedIds.size()) + " in file order";
  }
  html += ":</p>\n<table>\n<thead><tr><th>Id</th><th class=\"n\">Records</th><th>Lines</th></tr></thead>\n<tbody>\n";
  for (const RepeatedId& r : s.repeatedIds) {
    std::string lines;
    for (const std::uint64_t line : r.lines) lines += (lines.empty() ? "" : ", ") + lineNumber(line);
    // Fewer lines kept than records counted: the ellipsis tells that the list goes on, as in "4,
    // 9, 12, …" for a count of 5.
    if (r.lines.size() < r.count) lines += ", \xE2\x80\xA6";
    // An id is text of the input and may be long or hold any bytes, hence the shortened box.
    html += "<tr><td>" + fileText(r.id) + "</td><td class=\"n\">" + count(r.count) + "</td><td>" + lines +
            "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n";
}

/// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Division rounding down for negative years too, where plain integer division would round
  // towards zero. An era is 400 years, after which the calendar repeats.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // 0 for 1 March. The fraction gives the days before a month counted from March: 0, 31, 61, 92
  // and so on.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  // Adds a day for every fourth year and takes one back for every hundredth; the 400th needs no
  // term, as an era ends there.
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146,097 days make an era, and 719,468 lie between the start of era 0 and 1970. For 1 January
  // 1970 the year becomes 1969, era 4, year 369, day 306: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::optional<RunError> writeBoth(const ReportPaths& paths, const std::string& json, const std::string& html,
                                  platform::FileSet& set) {
  using platform::AtomicFile;
  // Both files are created before either is written or added, so a failure at either one returns
  // with `set` unchanged.
  Result<std::unique_ptr<AtomicFile>> jsonFile = AtomicFile::create(paths.json, "the JSON report");
  if (!jsonFile) return jsonFile.error();
  Result<std::unique_ptr<AtomicFile>> htmlFile = AtomicFile::create(paths.html, "the HTML report");
  if (!htmlFile) return htmlFile.error();
  // A refused write is kept by its file and reported when the set is named.
  jsonFile.value()->write(json.data(), json.size());
  htmlFile.value()->write(html.data(), html.size());
  // Ownership passes to the set, and the local pointers are empty afterwards.
  set.add(std::move(jsonFile.value()));
  set.add(std::move(htmlFile.value()));
  // Success means that both files are in the set; they still wait for its commit.
  return std::nullopt;
}

}  // namespace

std::string reportJson(const RunSummary& s, const std::vector<RunWarning>& warnings, const ReportInfo& info) {
  std::string out;
  JsonWriter json(out);
  json.beginObject();
  json.key("format").number(std::uint64_t{1});
  json.key("program").beginObject();
  json.key("name").text("QELVO Grouper");
  json.key("version").text(info.version);
  json.endObject();

  json.key("run").beginObject();
  json.key("input").text(info.inputPath);
  json.key("output").text(info.outputPath);
  json.key("date").text(info.date);
  json.key("seconds").number(info.seconds);
  // The options are separate strings exactly as held, without the quoting that optionsText adds
  // for readers.
  json.key("options").beginArray(JsonWriter::kLine);
  for (const std::string& option : info.options) json.text(option);
  json.endArray();
  json.endObject();

  // The object is written even when it stays empty; a file without facts has no key in it. Further
  // files go by their `key` here and by their `label` in the HTML report.
  json.key("files").beginObject();
  if (info.input) writeFileFacts(json, "input", *info.input);
  if (info.grouped) writeFileFacts(json, "grouped", *info.grouped);
  for (const FurtherFile& further : info.furtherFiles) writeFileFacts(json, further.key, further.facts);
  json.endObject();

  json.key("warnings").beginArray();
  for (const RunWarning& w : warnings) {
    json.beginObject();
    json.key("key").text(w.key);
    json.key("message").text(w.sentence());
    json.endObject();
  }
  json.endArray();

  json.key("records").beginObject();
  json.key("total").number(s.records);
  json.key("emptyLinesSkipped").number(s.emptyLinesSkipped);
  json.key("short").number(s.shortRecords);
  json.key("singleField").number(s.singleFieldRecords);
  json.key("singleFieldWithSemicolon").number(s.singleFieldWithSemicolon);
  json.key("singleFieldWithTab").number(s.singleFieldWithTab);
  json.key("firstRecordLine").number(s.firstRecordLine);
  json.key("firstRecordKeyCodes").number(static_cast<std::uint64_t>(s.firstRecordKeyCodes));
  json.key("invalidTextsComplete").boolean(s.invalidTextsComplete);
  json.endObject();

  json.key("classCodes").beginArray();
  // Codes with a count of zero are kept, unlike in the HTML report, which takes its codes from
  // classCodeBars.
  for (const auto& [code, n] : s.classCodes) {
    json.beginObject(JsonWriter::kLine);
    json.key("code").text(code.view());
    json.key("count").number(n);
    json.endObject();
  }
  json.endArray();

  json.key("ungrouped").beginObject();
  json.key("total").number(s.ungrouped());
  json.key("setting").number(s.ungroupedSetting);
  json.key("ageGroup").number(s.ungroupedAgeGroup);
  json.key("both").number(s.ungroupedBoth);
  json.endObject();

  json.key("codedFields").beginArray();
  for (const CodedFieldSummary& f : s.codedFields) {
    json.beginObject();
    json.key("field").text(fieldName(f.field));
    // 1-based, as a spreadsheet counts: field index 0 is column 1.
    json.key("column").number(std::uint64_t{f.field + 1});
    json.key("valid").beginArray();
    for (const auto& [code, n] : f.valid) {
      json.beginObject(JsonWriter::kLine);
      json.key("code").text(code);
      json.key("count").number(n);
      json.endObject();
    }
    json.endArray();
    json.key("missing").number(f.missing);
    json.key("invalid").number(f.invalid);
    writeTextCounts(json, f.topInvalid);
    json.endObject();
  }
  json.endArray();

  json.key("instruments").beginArray();
  for (const InstrumentSummary& i : s.instruments) {
    json.beginObject();
    json.key("name").text(i.name);
    // The name and the number of the same column, so that a program can find the items either way.
    json.key("firstField").text(fieldName(i.firstField));
    json.key("firstColumn").number(std::uint64_t{i.firstField + 1});
    json.key("items").number(std::uint64_t{i.items});
    json.key("rated").number(i.rated);
    json.key("complete").number(i.complete);
    json.key("invalid").number(i.invalid);
    writeTextCounts(json, i.topInvalid);
    json.endObject();
  }
  json.endArray();

  json.key("repeatedIds").beginObject();
  // The number of all repeated ids; "examples" may hold fewer, and "lines" within one may be
  // shorter than its own count.
  json.key("count").number(s.repeatedIdCount);
  json.key("examples").beginArray();
  for (const RepeatedId& r : s.repeatedIds) {
    json.beginObject(JsonWriter::kLine);
    json.key("id").text(r.id);
    json.key("count").number(r.count);
    // No layout is given, yet the array stays on the line of the object around it.
    json.key("lines").beginArray();
    for (const std::uint64_t line : r.lines) json.number(line);
    json.endArray();
    json.endObject();
  }
  json.endArray();
  json.endObject();

  json.endObject();
  // The writer ends with the closing brace; the line break makes the text end as a complete line.
  out += '\n';
  return out;
}

std::string reportHtml(const RunSummary& s, const std::vector<RunWarning>& warnings, const ReportInfo& info) {
  std::string html;
  html.reserve(32 << 10);
  // A view into `info.inputPath`, valid as long as `info` is, which covers this call.
  const std::string_view name = fileNameOf(info.inputPath);
  // A title is plain text: its marks stand in brackets.
  html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<title>Run report: " + htmlText(shownPlainText(name)) + "</title>\n<style>" + std::string(kStyle) +
          "</style>\n<style media=\"print\">\n" + pageMargins(name) + "</style>\n</head>\n<body>\n";
  html += "<header>\n<h1>Run report: " + htmlText(name) + "</h1>\n";
  // Each call adds a whole section to the end of `html`, so the order of the calls is the order on
  // the page.
  appendFacts(html, info, s);
  html += "</header>\n";
  appendWarnings(html, warnings);
  appendRecords(html, s);
  appendUngrouped(html, s);
  appendClassCodes(html, s);
  appendFieldQuality(html, s);
  appendRepeatedIds(html, s);
  html += "<footer>QELVO Grouper " + htmlText(info.version) + ", report of " + htmlText(info.date) +
          ". The grouped file holds every record as read; this report changes nothing of it.</footer>\n"
          "</body>\n</html>\n";
  return html;
}

std::vector<std::pair<std::string, std::uint64_t>> classCodeBars(const RunSummary& summary) {
  std::vector<std::pair<std::string, std::uint64_t>> bars;
  for (const auto& [code, n] : summary.classCodes) {
    // Leaves out codes that no record got, and keeps the order of the summary for the rest.
    if (n > 0) bars.emplace_back(std::string(code.view()), n);
  }
  return bars;
}

ChartScale chartScale(std::uint64_t highest) {
  // A run counts far fewer records than this; the bound keeps the end within 64 bits.
  highest = std::clamp<std::uint64_t>(highest, 1, 1'000'000'000'000'000'000);
  // How many units cover `highest`, rounded up: 250 takes five units of 50, 251 takes six.
  const auto units = [highest](std::uint64_t unit) { return highest / unit + (highest % unit != 0 ? 1 : 0); };
  std::uint64_t unit = 1;
  // Tries 1, 2, 5, 10, 20, 50 and so on until six units or fewer are enough. For 37, units of 1, 2
  // and 5 would need 37, 19 and 8; a unit of 10 needs 4, so the scale has steps of 10 and ends at
  // 40.
  for (std::uint64_t power = 1; units(unit) > 6; power *= 10) {
    for (const std::uint64_t factor : {1u, 2u, 5u}) {
      unit = factor * power;
      // Leaves the inner loop with the first unit that fits; the outer condition then holds no
      // longer and ends the search.
      if (units(unit) <= 6) break;
    }
  }
  const std::uint64_t n = units(unit);
  // Six units make seven numbers, too close in a column of the chart: every second one.
  return {n == 6 ? 2 * unit : unit, n * unit};
}

ReportPaths reportPathsOf(const ReportInfo& info) {
  // Empty when the output path names no folder; the joined path is then the bare file name,
  // relative to the current folder as the output is.
  const std::filesystem::path folder = platform::pathFromUtf8(info.outputPath).parent_path();
  const auto beside = [&](std::string_view extension) {
    // The folder is that of the grouped file, but the name is made from the input file's.
    return platform::utf8FromPath(folder / platform::pathFromUtf8(reportFileName(info.inputPath, extension)));
  };
  return {beside("html"), beside("json")};
}

std::optional<RunError> writeReports(const RunSummary& summary, const std::vector<RunWarning>& warnings,
                                     const ReportInfo& info, platform::FileSet* set) {
  // Used only when the caller gives no set of its own.
  platform::FileSet own;
  platform::FileSet& files = set != nullptr ? *set : own;
  // Both texts are finished as arguments before writeBoth starts, so no file is created while a
  // report is still being built.
  if (std::optional<RunError> failure =
          writeBoth(reportPathsOf(info), reportJson(summary, warnings, info), reportHtml(summary, warnings, info), files)) {
    return failure;
  }
  // With the caller's set nothing is committed here, so that the reports can go out together with
  // its other files; the caller has to commit. Otherwise the result is that of the commit.
  return set != nullptr ? std::nullopt : own.commit();
}

std::vector<std::string> runOptions(const std::string& outputFolder, bool report, bool problems) {
  std::vector<std::string> options;
  // The option and its folder are two entries, as on a command line. An empty folder means that
  // none was given.
  if (!outputFolder.empty()) options.insert(options.end(), {"-o", outputFolder});
  if (report) options.emplace_back("--report");
  if (problems) options.emplace_back("--problems");
  return options;
}

std::string localDateTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // Filled by the call below. Both variants write into this variable, not into a buffer shared by
  // the whole process as std::localtime does.
  std::tm local{};
#ifdef _WIN32
  // Takes its arguments in the opposite order to localtime_r.
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  // The offset from UTC is what the local fields, read as UTC, are ahead of the instant;
  // strftime's %z gives a zone name instead on Windows.
  const std::int64_t localAsUtc =
      daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)) *
          86400 +
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Local time 14:00 at 12:00 UTC is 7,200 seconds ahead, which gives 120 minutes and "+02:00".
  const std::int64_t offsetMinutes = (localAsUtc - static_cast<std::int64_t>(seconds)) / 60;
  // The sign is printed on its own. Dividing -210 minutes directly would give -3 and -30; from 210
  // come 3 and 30, for "-03:30".
  const std::int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. The form is that of ISO 8601,
  // with the offset at the end.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offsetMinutes < 0 ? '-' : '+',
                static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  return text;
}

}  // namespace qelvo
