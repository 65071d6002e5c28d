#include "classification/class_assignment.h"

#include <cstdint>
#include <string_view>

namespace qelvo {

namespace {

bool isPhaseOneToFour(char phase) { return phase >= '1' && phase <= '4'; }

}  // namespace

// Every step is worked out for every row, and the parts are chosen by value: a run's rows
// take each way in turn, so deciding by branches would cost a misprediction for nearly
// every row.
ClassCode qelvoV1Code(const GroupingRow& row) {
  const bool assessmentOnly = row.assessmentonly == '1';

  // 1. Base code: setting, phase digit, age group, complexity letter.
  const bool noComplexity = assessmentOnly | (row.phase == '9') | !(row.honosComplexityStatus == 0);
  const bool complex = row.honosComplexityScore >= row.honosComplexityThreshold;
  const char letter = noComplexity ? 'Z' : complex ? 'A' : 'B';
  const char phase = assessmentOnly ? '0' : row.phase;

  // 2. mhls digit before the letter.
  const bool mhlsDigit = !assessmentOnly & (row.setting == '1') & (row.phase == '1') & (row.ageGroup == '2');
  // 3. LSP-16 digit behind the letter "B".
  const bool lsp16Digit = !assessmentOnly & (row.setting == '2') & isPhaseOneToFour(row.phase) &
                          (row.ageGroup == '2') & (letter == 'B');
  const bool reached = (row.lsp16ComplexityStatus == 0) &
                       (OptionalDouble(row.lsp16ComplexityScore) >= row.lsp16ComplexityThreshold);

  // 4. Grouping status.
  static const ClassCode kInvalid("999Z");
  if (row.groupingStatus == 1 || row.groupingStatus == 2) return kInvalid;
  const char fourth = mhlsDigit ? (row.mhls == '1' ? '1' : '2') : letter;
  const char fifth = mhlsDigit ? letter : (reached ? '1' : '2');
  const auto byte = [](char c, int at) { return std::uint64_t{static_cast<unsigned char>(c)} << (8 * at); };
  return ClassCode::fromBytes(byte(row.setting, 0) | byte(phase, 1) | byte(row.ageGroup, 2) | byte(fourth, 3) |
                                  byte(fifth, 4),
                              mhlsDigit | lsp16Digit ? 5 : 4);
}

ClassCode qelvo(const GroupingTable& table, const WeightTable& weights, std::size_t position) {
  const CodeColumns& fields = table.fields;
  const WeightRow& joined = weights.row(table.weightRow[position]);
  GroupingRow row;
  row.assessmentonly = fields.code(field::assessmentonly, position);
  row.setting = fields.code(field::setting, position);
  row.phase = fields.code(field::phase, position);
  row.ageGroup = fields.code(field::ageGroup, position);
  row.mhls = fields.code(field::mhls, position);
  row.groupingStatus = table.groupingStatus[position];
  row.honosComplexityStatus = table.honosComplexityStatus[position];
  row.lsp16ComplexityScore = table.lsp16ComplexityScore[position];
  row.lsp16ComplexityStatus = table.lsp16ComplexityStatus[position];
  row.honosComplexityScore = table.honosComplexityScore[position];
  row.honosComplexityThreshold = joined.honosComplexityThreshold;
  row.lsp16ComplexityThreshold = joined.lsp16ComplexityThreshold;
  return qelvoV1Code(row);
}

Column<ClassCode> assignClassCodes(const GroupingTable& table, const WeightTable& weights) {
  // Appended one by one: sized up front, the column would be written twice (a ClassCode
  // made without a value is the empty code).
  Column<ClassCode> codes(table.memory());
  codes.reserve(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) codes.push_back(qelvo(table, weights, r));
  return codes;
}

}  // namespace qelvo
