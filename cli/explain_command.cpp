/*
 * Checks the line text, reads the episode file, finds the record that starts on that line and
 * prints its explanation. Each step returns early with its exit status, so `out` stays empty
 * unless all succeed.
 */
#include "cli/explain_command.h"

#include <charconv>
#include <cstdint>
#include <ostream>

#include "cli/terminal_text.h"
#include "episode_file/episode_reader.h"
#include "report/record_explanation.h"

namespace qelvo {

int runExplainCommand(const std::string& lineText, const std::string& file, std::ostream& out, std::ostream& err) {
  std::uint64_t line = 0;
  const char* const end = lineText.data() + lineText.size();
  const auto [stop, ec] = std::from_chars(lineText.data(), end, line);
  // from_chars takes no leading blank or plus sign and stops at the first other character, so
  // "12x" parses as 12 but fails on `stop != end`. Lines count from 1, hence 0 is refused.
  if (lineText.empty() || ec != std::errc() || stop != end || line == 0) {
    err << "qelvo-group: --explain: \"" << oneLine(lineText)
        << "\" is not a line number; give the number of the line where the record starts, 1 for the first line\n";
    return 2;
  }
  const Result<EpisodeFile> read = readEpisodeFile(file);
  if (!read) {
    err << "qelvo-group: " << oneLine(read.error().message()) << '\n';
    return 1;
  }
  const Result<RecordAtLine> at = findRecordAtLine(read->records, file, line);
  if (!at) {
    err << "qelvo-group: " << oneLine(at.error().message()) << '\n';
    return 1;
  }
  if (!at->record) {
    err << "qelvo-group: " << oneLine(at->noRecord.message()) << '\n';
    return 2;
  }
  out << formatExplanation(explainRecord(read->codes, at.value()));
  return 0;
}

}  // namespace qelvo
