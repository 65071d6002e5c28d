#include "classification/class_assignment.h"

#include <string_view>

namespace qelvo {

namespace {

bool isPhaseOneToFour(char phase) { return phase == '1' || phase == '2' || phase == '3' || phase == '4'; }

}  // namespace

ClassCode qelvoV1Code(const GroupingRow& row) {
  const bool assessmentOnly = row.assessmentonly == '1';

  // 1. Base code: setting, phase digit, age group, complexity letter.
  char code[5] = {row.setting, row.phase, row.ageGroup, 'B', 0};
  std::size_t length = 4;
  if (assessmentOnly) {
    code[1] = '0';
    code[3] = 'Z';
  } else if (row.phase == '9') {
    code[3] = 'Z';
  } else if (!(row.honosComplexityStatus == 0)) {  // 1, 2, 3, 9 or missing
    code[3] = 'Z';
  } else if (row.honosComplexityScore >= row.honosComplexityThreshold) {
    code[3] = 'A';
  }

  // 2. mhls digit before the letter.
  if (!assessmentOnly && row.setting == '1' && row.phase == '1' && row.ageGroup == '2') {
    code[4] = code[3];
    code[3] = row.mhls == '1' ? '1' : '2';
    length = 5;
  }

  // 3. LSP-16 digit behind the letter "B".
  if (!assessmentOnly && row.setting == '2' && isPhaseOneToFour(row.phase) && row.ageGroup == '2' && code[3] == 'B') {
    const bool reached = row.lsp16ComplexityStatus == 0 &&
                         OptionalDouble(row.lsp16ComplexityScore) >= row.lsp16ComplexityThreshold;
    code[4] = reached ? '1' : '2';
    length = 5;
  }

  // 4. Grouping status.
  if (row.groupingStatus == 1 || row.groupingStatus == 2) return ClassCode("999Z");
  return ClassCode(std::string_view(code, length));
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
  Column<ClassCode> codes;
  codes.reserve(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) codes.push_back(qelvo(table, weights, r));
  return codes;
}

}  // namespace qelvo
