#pragma once
// Grouped files as the tests expect them. Header-only: it needs the run's result, and the
// folder and line helpers of tests/support must stay usable by the tests of lower layers.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/grouping_run.h"

namespace qelvo::test {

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
