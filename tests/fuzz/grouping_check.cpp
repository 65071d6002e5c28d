/*
 * Takes one input through parsing, grouping and writing, and compares each stage with a separate
 * plain reading of the same bytes by readReference. The whole passage is repeated for each
 * available scan, with the input in one piece and in small blocks, and the results must agree
 * every time. The first disagreement ends the check and is returned as text with the scan and
 * block size; nullopt means none was found. When reader and reference both refuse the input, the
 * round ends there, since there are no records to group.
 */
#include "fuzz/grouping_check.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <tuple>
#include <vector>

#include "fuzz/reference_reader.h"
#include "episode_file/class_codes.h"
#include "episode_file/episode_reader.h"
#include "episode_file/episode_writer.h"
#include "episode_file/id_key.h"
#include "episode_file/invalid_texts.h"
#include "episode_file/valid_codes.h"
#include "run/grouping_run.h"

namespace qelvo::fuzz {

namespace {

// The parser is given this name, and checkRefusal expects it back in the error.
const std::string kName = "fuzz-input.csv";

/// A short printable rendering of bytes for a defect report.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    // As a plain char, a byte such as FF could be negative and would print as a run of F digits
    // instead of \xFF.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (text.size() > 40) out += "...";
  return out + "\"";
}

// Records are counted from 0, as in the loops here, but fields from 1: at(0, 0) gives "record 0
// field 1".
std::string at(std::size_t record, std::size_t field) {
  return "record " + std::to_string(record) + " field " + std::to_string(field + 1);
}

// The refusal itself and its line must agree with the reference. The wording is tested only for
// its form, so messages can be reworded freely as long as they keep the "; " and stay on one line.
std::optional<std::string> checkRefusal(const RunError& error, const ReferenceFile& expected) {
  const std::string message = error.message();
  if (!expected.refused) return "refused input that reads cleanly: " + message;
  if (error.file != kName) return "refusal does not name the file: " + message;
  if (error.line != expected.refusalLine) {
    return "refusal names line " + std::to_string(error.line) + " instead of " +
           std::to_string(expected.refusalLine) + ": " + message;
  }
  if (error.reason.empty()) return std::string("refusal without a reason");
  // Every reason says what is wrong, then, after "; ", what to do about it.
  if (error.reason.find("; ") == std::string::npos) return "refusal does not say what to do: " + message;
  if (message.find_first_of("\r\n") != std::string::npos) return "refusal message spans lines: " + message;
  return std::nullopt;
}

/// The reader's records against the reference reading, field by field, and the
/// single-byte columns against the field texts.
std::optional<std::string> checkRecords(const EpisodeFile& file, const ReferenceFile& expected) {
  const EpisodeTable& table = file.records;
  // Lengths are settled first, because the loop below uses one index for the table, the code
  // columns and the expected records.
  if (table.size() != expected.records.size()) {
    return "read " + std::to_string(table.size()) + " records instead of " + std::to_string(expected.records.size());
  }
  if (file.codes.rows() != table.size()) return std::string("code columns and records differ in length");
  if (table.hasByteOrderMark() != expected.byteOrderMark) return std::string("byte-order mark misread");
  if (table.lineBreak() != expected.lineBreak) return std::string("line break misread");
  std::string scratch;
  for (std::size_t r = 0; r < table.size(); ++r) {
    const Result<StoredRecord> found = table.record(r);
    if (!found) return "record " + std::to_string(r) + " cannot be read again: " + found.error().message();
    const StoredRecord& record = found.value();
    const std::vector<std::string>& want = expected.records[r];
    const RecordFields fields = record.fields(scratch);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      // A record may have fewer fields than kFieldCount. For "7,3" the reference holds two fields,
      // and the reader must report the others as missing.
      const std::string_view wanted = f < want.size() ? std::string_view(want[f]) : std::string_view();
      // This has to come before value_or, which turns a missing field into an empty text and so
      // hides the difference between the two.
      if (fields[f] && fields[f]->empty()) return at(r, f) + " is present but empty";
      const std::string_view got = fields[f].value_or(std::string_view());
      if (got != wanted) return at(r, f) + " read as " + shown(got) + " instead of " + shown(wanted);
      // Index 0 is the id; it has no code to compare and is checked by its key after this loop.
      if (f == 0) continue;
      // Only a text of one digit can be a code; a missing value and every other text read as
      // no code, each of its own kind.
      std::uint8_t form = CodeColumns::kNotDigit;
      // "7" gives 7, an empty text gives kMissing, and "17" or "x" stays at kNotDigit.
      if (wanted.empty()) form = CodeColumns::kMissing;
      if (wanted.size() == 1 && wanted[0] >= '0' && wanted[0] <= '9') form = static_cast<std::uint8_t>(wanted[0] - '0');
      if (file.codes.digit(f, r) != form) return at(r, f) + " has the wrong code form";
    }
    // The mark is tested in one direction: a marked record must have every field and no double
    // quote, but a record that qualifies without being marked is accepted.
    if (record.isVerbatim() && (want.size() != kFieldCount || record.bytes().find('"') != std::string_view::npos)) {
      return "record " + std::to_string(r) + " is marked verbatim but is not";
    }
    if (file.idKeys.size() != table.size()) return std::string("id keys and records differ in length");
    // An id is the value the reference reader gives field 1.
    if (file.idKeys[r] != idKey(want.empty() ? std::string_view() : std::string_view(want[0]))) {
      return "record " + std::to_string(r) + " has the wrong id key";
    }
  }
  return std::nullopt;
}

/// The summary's repeated ids against a plain count of every record's id, the value the
/// reference reader gives its first field.
std::optional<std::string> checkRepeatedIds(const GroupingResult& result, const ReferenceFile& expected) {
  std::map<std::string, std::uint64_t> counts;
  std::vector<std::string> firstSeen;  // every id, in the order of its first record
  for (const std::vector<std::string>& fields : expected.records) {
    const std::string id = fields.empty() ? std::string() : fields[0];
    // Records without an id are left out, so they do not count as repeats of one another.
    if (id.empty()) continue;
    // The old count is compared, so an id enters the list at its first record and not again.
    if (counts[id]++ == 0) firstSeen.push_back(id);
  }
  // Walking firstSeen keeps the order of first records, not of counts or texts: ids 5, 3, 5, 3, 3
  // give 5 (twice), then 3 (three times).
  std::vector<std::string> repeated;
  for (const std::string& id : firstSeen) {
    if (counts[id] > 1) repeated.push_back(id);
  }
  const RunSummary& s = result.summary;
  if (s.repeatedIdCount != repeated.size()) {
    return "counted " + std::to_string(s.repeatedIdCount) + " repeated ids instead of " +
           std::to_string(repeated.size());
  }
  // The count above covers all repeated ids, while the list of examples stops at kSummaryExamples.
  if (s.repeatedIds.size() != std::min(repeated.size(), kSummaryExamples)) {
    return std::string("shows the wrong number of repeated ids");
  }
  for (std::size_t i = 0; i < s.repeatedIds.size(); ++i) {
    const RepeatedId& id = s.repeatedIds[i];
    // For the lines kept with an id, only their number is compared, not which lines they are.
    if (id.id != repeated[i] || id.count != counts[id.id] ||
        id.lines.size() != std::min<std::uint64_t>(id.count, kSummaryExamples)) {
      return "repeated id " + std::to_string(i) + " is " + shown(id.id) + " held by " + std::to_string(id.count) +
             " records instead of " + shown(repeated[i]) + " held by " + std::to_string(counts[repeated[i]]);
    }
  }
  return std::nullopt;
}

/// The summary's most frequent invalid texts of each coded field and instrument against a
/// plain count of the reference reader's fields, ranked the same way: by count, then by the
/// record where each text occurs first (whose lines rise with it), then by text.
std::optional<std::string> checkInvalidTexts(const GroupingResult& result, const ReferenceFile& expected) {
  const auto isValid = [](std::size_t f, const std::string& text) {
    // Anything but a single digit is ruled out first, so the shift below stays between 0 and 9.
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
    // Bit d of a field's mask tells whether digit d is a valid code: a mask of binary 1110 accepts
    // 1, 2 and 3 and rejects 0.
    return (kValidCodeForms[f] >> (text[0] - '0') & 1u) != 0;
  };
  // One map for each tally, from a text to its count and the record where it first occurs. Fields
  // that tallyOf sends to the same index are counted together.
  std::vector<std::map<std::string, std::pair<std::uint64_t, std::size_t>>> found(InvalidTexts::kTallies);
  for (std::size_t r = 0; r < expected.records.size(); ++r) {
    const std::vector<std::string>& fields = expected.records[r];
    for (std::size_t f = kFirstCodedField; f < fields.size(); ++f) {
      if (fields[f].empty() || isValid(f, fields[f])) continue;
      auto& [count, first] = found[InvalidTexts::tallyOf(f)][fields[f]];
      // A new entry starts at zero, so `first` is set once; as records are walked in order, it is
      // the earliest.
      if (count++ == 0) first = r;
    }
  }
  const RunSummary& s = result.summary;
  // Position in this list stands for the tally number: coded fields first, then instruments. It
  // must match the numbering of tallyOf, because listed[t] is compared with found[t] below.
  std::vector<const std::vector<TextCount>*> listed;
  for (const CodedFieldSummary& coded : s.codedFields) listed.push_back(&coded.topInvalid);
  for (const InstrumentSummary& instrument : s.instruments) listed.push_back(&instrument.topInvalid);
  if (!s.invalidTextsComplete) return std::string("the invalid texts of a small file are not complete");
  for (std::size_t t = 0; t < InvalidTexts::kTallies; ++t) {
    std::vector<std::tuple<std::uint64_t, std::size_t, std::string>> ranked;
    for (const auto& [text, counted] : found[t]) ranked.emplace_back(counted.first, counted.second, text);
    // Higher counts come first, then earlier records: "9" three times from record 7, "y" twice
    // from record 1 and "x" twice from record 4 rank in that order. Two texts can share count and
    // first record only when a tally takes in several fields of one record; then the text decides.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
      return std::tie(std::get<1>(a), std::get<2>(a)) < std::tie(std::get<1>(b), std::get<2>(b));
    });
    if (ranked.size() > kSummaryExamples) ranked.resize(kSummaryExamples);
    bool same = ranked.size() == listed[t]->size();
    // `same` starts as the comparison of sizes and guards the loop, so a shorter list is not
    // indexed past its end.
    for (std::size_t i = 0; same && i < ranked.size(); ++i) {
      same = std::get<2>(ranked[i]) == (*listed[t])[i].text && std::get<0>(ranked[i]) == (*listed[t])[i].count;
    }
    if (!same) return "the invalid texts of tally " + std::to_string(t) + " differ from a plain count";
  }
  return std::nullopt;
}

// Checks that grouping kept the number of records and gave each a well-formed class code, and that
// the preview repeats fields and codes. Which class a record receives is not judged here.
std::optional<std::string> checkGrouped(const GroupingResult& result, const ReferenceFile& expected) {
  const std::size_t n = expected.records.size();
  if (result.size() != n || result.qelvov11.size() != n) return std::string("grouping changed the number of records");
  for (std::size_t r = 0; r < n; ++r) {
    if (!isClassCode(result.qelvov11[r].view())) {
      return "record " + std::to_string(r) + " got the class code " + shown(result.qelvov11[r].view());
    }
  }
  if (result.preview.size() != std::min(n, kPreviewRows)) return std::string("preview has the wrong number of rows");
  for (std::size_t r = 0; r < result.preview.size(); ++r) {
    const std::vector<std::string>& want = expected.records[r];
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      // The conditional yields a temporary string in both cases, and the const reference keeps it
      // alive for this round of the loop.
      const std::string& wanted = f < want.size() ? want[f] : std::string();
      if (result.preview[r][f] != wanted) return "preview " + at(r, f) + " is " + shown(result.preview[r][f]);
    }
    // The column after the last field holds the class code.
    if (result.preview[r][kFieldCount] != result.qelvov11[r].view()) {
      return "preview row " + std::to_string(r) + " has the wrong class code";
    }
  }
  return std::nullopt;
}

/// The grouped lines, read back, against the records as read and their class codes.
std::optional<std::string> checkWritten(const GroupingResult& result, const ReferenceFile& expected) {
  std::string out;
  if (std::optional<RunError> failure = appendGroupedLines(result.records, result.qelvov11, out)) {
    return "writing failed: " + failure->message();
  }
  // This is a view into `out`, which must stay unchanged while the lines are split.
  std::string_view body = out;
  if (expected.byteOrderMark) {
    if (!body.starts_with("\xEF\xBB\xBF")) return std::string("grouped file lost the byte-order mark");
    // The mark belongs to the file, not to the first field, which would otherwise differ from the
    // reference by three bytes.
    body.remove_prefix(3);
  }
  std::vector<std::vector<std::string>> lines;
  std::string problem;
  if (!splitGroupedLines(body, expected.lineBreak, lines, problem)) return problem;
  if (lines.size() != expected.records.size()) {
    return "grouped file has " + std::to_string(lines.size()) + " lines for " +
           std::to_string(expected.records.size()) + " records";
  }
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const std::vector<std::string>& want = expected.records[r];
    // Short records must be filled up to kFieldCount fields, so that the class code sits in the
    // same column on each line. The test also makes the indexing below valid.
    if (lines[r].size() != kFieldCount + 1) {
      return "grouped line " + std::to_string(r + 1) + " has " + std::to_string(lines[r].size()) + " fields";
    }
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      const std::string& wanted = f < want.size() ? want[f] : std::string();
      if (lines[r][f] != wanted) return "grouped " + at(r, f) + " is " + shown(lines[r][f]) + ", read as " + shown(wanted);
    }
    if (lines[r][kFieldCount] != result.qelvov11[r].view()) {
      return "grouped line " + std::to_string(r + 1) + " has the class code " + shown(lines[r][kFieldCount]);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> checkGrouping(std::string_view input) {
  // Read once, since the right answer depends on neither the scan nor the block size.
  const ReferenceFile expected = readReference(input);
  // The input whole, and in small blocks whose size varies with the input, as a file is
  // read: records, quoted fields and CR LF pairs then run on from one block into the next.
  // Every record scan that this processor runs reads it, each with its own checks.
  const std::size_t blockSizes[] = {0, EpisodeSource::kMinBlockSize + input.size() % 61};
  const std::vector<PlainScan> scans = availablePlainScans();
  // The scan chosen by usePlainScan outlasts a round, so the destructor puts back the last one
  // listed on every way out, including the early returns for a defect.
  struct ScanChoice {
    PlainScan fastest;
    ~ScanChoice() { usePlainScan(fastest); }
  } const restore{scans.back()};
  // One counter covers all pairs: the remainder picks the block size and the quotient the scan.
  // With three scans, run 3 is scan 1 in small blocks.
  for (std::size_t run = 0; run < scans.size() * std::size(blockSizes); ++run) {
    const std::size_t blockSize = blockSizes[run % std::size(blockSizes)];
    usePlainScan(scans[run / std::size(blockSizes)]);
    const std::string where = " (scan " + std::to_string(run / std::size(blockSizes)) +
                              (blockSize == 0 ? "" : ", in blocks of " + std::to_string(blockSize) + " bytes") + ")";
    Result<EpisodeFile> file = parseEpisodeFile(input, kName, blockSize);
    if (!file) {
      if (std::optional<std::string> defect = checkRefusal(file.error(), expected)) return *defect + where;
      // An agreed refusal ends only this round; the other scans and block sizes must still refuse
      // the input in the same way.
      continue;
    }
    if (expected.refused) {
      return "accepted input that should be refused at line " + std::to_string(expected.refusalLine) + where;
    }
    // The records have to be checked here, because the grouping below takes `file` by move.
    if (std::optional<std::string> defect = checkRecords(file.value(), expected)) return *defect + where;

    RunRequest request;
    request.inputPath = kName;
    request.outputPath = "fuzz-input_grouped.csv";
    // checkGrouped expects preview rows, so the preview must be asked for.
    request.makePreview = true;
    const Result<GroupingResult> grouped = GroupingRun::group(std::move(file.value()), request);
    // The input has been read and matched by now, so an error from grouping counts as a defect,
    // not as a refusal.
    if (!grouped) return "grouping failed: " + grouped.error().message() + where;
    if (std::optional<std::string> defect = checkGrouped(grouped.value(), expected)) return *defect + where;
    if (std::optional<std::string> defect = checkRepeatedIds(grouped.value(), expected)) return *defect + where;
    if (std::optional<std::string> defect = checkInvalidTexts(grouped.value(), expected)) return *defect + where;
    if (std::optional<std::string> defect = checkWritten(grouped.value(), expected)) return *defect + where;
  }
  return std::nullopt;
}

}  // namespace qelvo::fuzz
