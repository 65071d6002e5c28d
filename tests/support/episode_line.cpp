/*
 * Builds an episode-file line from an array of field texts that the setters overwrite and text()
 * joins with commas. Each setter returns the same object, so calls chain and a later one wins on
 * the same field. Texts are neither quoted nor checked.
 */
#include "support/episode_line.h"

namespace qelvo::test {

EpisodeLine::EpisodeLine() {
  // push_back rather than assigning a literal: g++ 12 warns falsely (-Wrestrict) on that
  fields_[field::id].push_back('1');
  fields_[field::assessmentonly].push_back('2');
}

EpisodeLine EpisodeLine::blank() { return EpisodeLine(Blank{}); }

EpisodeLine& EpisodeLine::set(std::size_t f, std::string_view text) {
  fields_.at(f) = text;
  return *this;
}

EpisodeLine& EpisodeLine::fill(std::size_t first, std::size_t count, std::string_view text) {
  for (std::size_t f = first; f < first + count; ++f) fields_[f] = text;
  return *this;
}

EpisodeLine& EpisodeLine::list(std::size_t first, std::initializer_list<std::string_view> texts) {
  std::size_t f = first;
  // at() throws std::out_of_range past the last field; with fewer texts than items, the remaining
  // items keep their values.
  for (std::string_view text : texts) fields_.at(f++) = text;
  return *this;
}

std::string EpisodeLine::text() const {
  std::string line;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (f != 0) line += ',';
    line += fields_[f];
  }
  return line;
}

std::string sampleRecord(std::string_view id) {
  EpisodeLine line;
  line.id(id).setting("3").assessmentonly("2").ageGroup("2").phase("2").mhls("1");
  return line.honos("1").lsp16("3").text();
}

std::string numberedFields(std::size_t count) {
  std::string line;
  // A count of 3 gives "f1,f2,f3"; 0 gives an empty line.
  for (std::size_t i = 1; i <= count; ++i) {
    if (i != 1) line += ',';
    line += "f" + std::to_string(i);
  }
  return line;
}

}  // namespace qelvo::test
