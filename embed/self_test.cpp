/*
 * Rebuilds each reference extract as file bytes in memory, parses and groups them, then compares
 * the resulting codes with the expected ones record by record. The first failure ends the run, and
 * its message becomes the outcome's line. One set of codes is shared by all extracts; once every
 * extract has matched, it is held against kClassCodes, so a class code that no reference record
 * produces also fails the test.
 */
#include "embed/self_test.h"

#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "episode_file/class_codes.h"
#include "episode_file/colnames.h"
#include "episode_file/episode_reader.h"
#include "episode_file/episode_source.h"
#include "run/grouping_run.h"

namespace qelvo {

namespace {

/// What a user whose installation fails can do.
constexpr const char* kAdvice =
    "; this installation does not group as it should: install it again, and if the self-test still fails, "
    "send this line to whoever supports the grouper";

SelfTestOutcome failed(const std::string& what) { return {false, "self-test failed: " + what + kAdvice}; }

std::string nameOf(const ReferenceExtract& extract) { return "reference extract \"" + extract.name + "\""; }

/// The first record whose code differs from its reference, as the failure says it; none when
/// every code is the one expected. Adds the codes given to `given`.
std::optional<SelfTestOutcome> firstDifference(const ReferenceExtract& extract, const GroupingResult& result,
                                               std::set<std::string, std::less<>>& given) {
  EpisodeTable::Walk walk = result.records.walk();
  std::string scratch;
  for (std::size_t r = 0; r < result.size(); ++r) {
    // The walk must advance on every pass, matching or not, so that a mismatch at index r reports
    // the line and id of that same record.
    const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
    if (!lined) return failed(nameOf(extract) + " was not read again: " + walk.failure().message());
    const std::string_view got = result.qelvov11[r].view();
    // Indexing by r relies on runSelfTest having found both record counts equal before this call.
    const std::string& expected = extract.records[r].code;
    if (got != expected) {
      const FieldText id = lined->record.fields(scratch)[field::id];
      return failed(nameOf(extract) + ", record " + std::to_string(r + 1) + " (line " + std::to_string(lined->line) +
                    ", " + (id ? "id " + std::string(*id) : std::string("no id")) + "): expected " + expected +
                    ", got " + std::string(got));
    }
    // Reached only after a match, so the set holds confirmed codes; a repeated code leaves it
    // unchanged.
    given.emplace(got);
  }
  return std::nullopt;
}

}  // namespace

std::string ReferenceExtract::content() const {
  std::string text = start;
  for (std::size_t r = 0; r < records.size(); ++r) {
    text += records[r].text;
    // Records "a" and "b" with line break "\n" give "a\nb\n", or "a\nb" when endsWithLineBreak is
    // false; only the last record is affected.
    if (r + 1 < records.size() || endsWithLineBreak) text += lineBreak;
  }
  return text;
}

SelfTestOutcome runSelfTest(const std::vector<ReferenceExtract>& extracts) {
  std::set<std::string, std::less<>> given;
  std::size_t records = 0;
  for (const ReferenceExtract& extract : extracts) {
    // Read in blocks as a file is, so that the reading takes the paths a file's takes.
    Result<EpisodeFile> file = parseEpisodeFile(extract.content(), nameOf(extract), EpisodeSource::kFileBlockSize);
    if (!file) return failed(file.error().message());
    RunRequest request;
    request.inputPath = nameOf(extract);
    const Result<GroupingResult> result = GroupingRun::group(std::move(file.value()), request);
    if (!result) return failed(result.error().message());
    // Must come before firstDifference, which uses one index for both the results and the
    // references.
    if (result->size() != extract.records.size()) {
      return failed(nameOf(extract) + " holds " + std::to_string(extract.records.size()) + " records, but " +
                    std::to_string(result->size()) + " were read");
    }
    if (std::optional<SelfTestOutcome> difference = firstDifference(extract, result.value(), given)) {
      return std::move(*difference);
    }
    records += result->size();
  }
  std::string missing;
  for (const std::string_view code : kClassCodes) {
    // The set's transparent comparison lets a string_view be looked up without building a string.
    // Two absent codes read as "101Z, 102Z".
    if (!given.contains(code)) missing += (missing.empty() ? "" : ", ") + std::string(code);
  }
  const std::string codes = std::to_string(given.size()) + " of " + std::to_string(kClassCodes.size()) + " class codes";
  if (!missing.empty()) return failed("the reference records hold " + codes + "; none holds " + missing);
  return {true, "self-test passed: " + std::to_string(records) + " records, " + codes};
}

SelfTestOutcome runSelfTest() { return runSelfTest(referenceExtracts()); }

}  // namespace qelvo
