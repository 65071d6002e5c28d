#pragma once
// The installation's self-test: reference extracts built into the program, each record with
// the class code worked out by hand for it, grouped as a file is grouped and compared.
#include <string>
#include <vector>

namespace qelvo {

/// One record of a reference extract.
struct ReferenceRecord {
  /// The class code worked out by hand from the grouping rules.
  std::string code;
  /// The record as the file holds it, without the line break that ends it.
  std::string text;
};

/// An episode file held in the program: its records, one after another.
struct ReferenceExtract {
  /// Names the extract in the self-test's messages.
  std::string name;
  /// What comes before the first record (a byte-order mark), and what ends each record.
  std::string start;
  std::string lineBreak = "\n";
  /// False: the last record ends the file without a line break.
  bool endsWithLineBreak = true;
  std::vector<ReferenceRecord> records;

  /// The extract as its file would hold it.
  [[nodiscard]] std::string content() const;
};

/// The extracts built into the program: between them every class code, every reason for
/// "999Z", quoted fields, CR LF line breaks and short records.
const std::vector<ReferenceExtract>& referenceExtracts();

struct SelfTestOutcome {
  bool passed = false;
  /// "self-test passed: N records, 92 of 92 class codes", or the first thing that failed.
  std::string line;
};

/// Groups every extract by the run's own stages, read as a file is read (with whatever
/// processor paths the reading and the stages take on this machine), and compares each
/// record's class code with the one its reference gives. Fails at the first difference,
/// naming the extract, the record, its line and id, the code expected and the code given;
/// also when an extract is not read as it should be, or the references leave a class code
/// out. Writes no file.
SelfTestOutcome runSelfTest(const std::vector<ReferenceExtract>& extracts);

/// runSelfTest over the built-in references.
SelfTestOutcome runSelfTest();

}  // namespace qelvo
