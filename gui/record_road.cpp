/*
 * Explains a previewed record's class code by reading the episode file again. The record at that
 * index must still hold the fields shown, or an error asks for a new grouping. The class code
 * shown is not compared.
 */
#include "gui/record_road.h"

#include "episode_file/episode_reader.h"

namespace qelvo {

namespace {

RunError changedSinceRun(const std::string& inputPath, const std::string& what) {
  return RunError{inputPath, 0,
                  "the file has changed since it was grouped: " + what +
                      "; group it again, then double-click a row of the new preview"};
}

}  // namespace

Result<RecordExplanation> explainPreviewRow(const std::string& inputPath, std::size_t index, const PreviewRow& shown) {
  const Result<EpisodeFile> read = readEpisodeFile(inputPath);
  if (!read) return read.error();
  const Result<RecordAtLine> at = findRecordAtIndex(read->records, inputPath, index);
  if (!at) return at.error();
  const std::string record = "record " + std::to_string(index + 1);
  // A lookup that succeeds without a record means the file is now too short: index 7 among 5
  // records reports record 8 as gone.
  if (!at->record) {
    const std::size_t n = read->records.size();
    return changedSinceRun(inputPath, "it now holds " + std::to_string(n) + (n == 1 ? " record" : " records") +
                                          ", and " + record + " is gone");
  }
  std::string scratch;
  const RecordFields fields = at->record->fields(scratch);
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    // An absent field counts as equal to an empty one.
    if (fields[f].value_or(std::string_view()) != shown[f]) {
      return changedSinceRun(inputPath, record + " no longer holds the fields the preview shows");
    }
  }
  return explainRecord(read->codes, at.value());
}

}  // namespace qelvo
