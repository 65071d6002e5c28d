#pragma once
// Episode-file lines for the Windows tests, and the grouped files they make.
#include <string>
#include <string_view>
#include <vector>

#include "run/grouping_run.h"

namespace qelvo::test {

/// A 59-field record without its line break: setting 3, not assessment-only, age group 2,
/// phase 2, mhls 1, every HoNOS item 1 and every LSP-16 item 3, the other items empty.
/// `id` is written as given, so it may carry quotes.
inline std::string episodeLine(std::string_view id) {
  std::string line(id);
  line += ",3,2,2,2,1";
  line += std::string(13, ',');               // HoNOSCA items: empty
  for (int i = 0; i < 12; ++i) line += ",1";  // HoNOS items
  line += std::string(12, ',');               // HoNOS 65+ items: empty
  for (int i = 0; i < 16; ++i) line += ",3";  // LSP-16 items
  return line;
}

/// The grouped file that a run gives for `records` (each as written, without its line
/// break): every record followed by the class code the run gave it and by `lineBreak`.
inline std::string groupedText(const std::vector<std::string>& records, const GroupingResult& result,
                               std::string_view lineBreak) {
  std::string text;
  for (std::size_t i = 0; i < records.size() && i < result.qelvov11.size(); ++i) {
    text += records[i];
    text += ',';
    text += result.qelvov11[i].view();
    text += lineBreak;
  }
  return text;
}

/// `grouped` with each line's class code (the text after its last comma) cut out, for
/// comparing the grouped files of programs run as a user would, whose codes the test
/// cannot see.
inline std::string withoutClassCodes(std::string_view grouped) {
  std::string text;
  std::size_t start = 0;
  while (start < grouped.size()) {
    std::size_t end = grouped.find('\n', start);
    end = end == std::string_view::npos ? grouped.size() : end + 1;
    std::string_view line = grouped.substr(start, end - start);
    std::size_t body = line.size();
    while (body > 0 && (line[body - 1] == '\n' || line[body - 1] == '\r')) --body;
    const std::size_t comma = line.substr(0, body).rfind(',');
    if (comma != std::string_view::npos) {
      text += line.substr(0, comma + 1);
      text += line.substr(body);
    } else {
      text += line;
    }
    start = end;
  }
  return text;
}

}  // namespace qelvo::test
