/*
 * Builds grouping tables for the tests from episode text held in memory. stagedTable parses the
 * text, moves its codes into a new table and lets performStages work on that table in place;
 * classCodes adds class assignment on top.
 */
#include "staged_table.h"

#include <stdexcept>

#include "classification/class_assignment.h"
#include "classification/record_measures.h"
#include "classification/weight_table.h"
#include "episode_file/episode_reader.h"
#include "classification/normalise.h"

namespace qelvo::test {

void performStages(GroupingTable& table) {
  const WeightTable& weights = WeightTable::instance();
  // Normalisation has to come before the join: a file's setting 3 becomes 2, and the weight rows
  // have settings 1 and 2 only.
  normaliseCodes(table);
  normaliseItems(table);
  computeRecordMeasures(table);
  computeLsp16Measures(table);
  joinWeights(table, weights);
  gatherItemVectors(table);
  computeWeightedSums(table, weights);
  computeComplexityScores(table, weights);
}

GroupingTable stagedTable(std::string_view content) {
  Result<EpisodeFile> file = parseEpisodeFile(content, "test.csv");
  // Text that the reader refuses ends the test with the reader's message.
  if (!file) throw std::runtime_error(file.error().message());
  GroupingTable table;
  table.fields = std::move(file->codes);
  performStages(table);
  return table;
}

GroupingTable blankTable(std::size_t rows, char fill) {
  GroupingTable table;
  table.fields = CodeColumns(rows);
  table.fields.setRows(rows);
  for (std::size_t f = 1; f < kFieldCount; ++f) {
    for (std::size_t r = 0; r < rows; ++r) table.fields.setCode(f, r, fill);
  }
  return table;
}

std::vector<std::string> classCodes(std::string_view content) {
  const GroupingTable table = stagedTable(content);
  std::vector<std::string> codes;
  // Each code is copied into a string, so the result outlives the codes it was viewed from.
  for (const ClassCode& code : assignClassCodes(table, WeightTable::instance())) codes.emplace_back(code.view());
  return codes;
}

}  // namespace qelvo::test
