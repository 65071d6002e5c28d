/*
 * Builds the text of one episode record for the tests. The setters write into one array of field
 * texts and return the object, so calls chain and a later call overwrites an earlier one; text()
 * then joins all fields with commas.
 */
#include "episode_line.h"

namespace qelvo::test {

EpisodeLine::EpisodeLine() {
  // push_back rather than assigning a literal: g++ 12 warns falsely (-Wrestrict) on that
  fields_[field::id].push_back('1');
  fields_[field::assessmentonly].push_back('2');
}

EpisodeLine& EpisodeLine::set(std::size_t f, std::string_view text) {
  fields_[f] = text;
  return *this;
}

EpisodeLine& EpisodeLine::fill(std::size_t first, std::size_t count, std::string_view text) {
  for (std::size_t f = first; f < first + count; ++f) fields_[f] = text;
  return *this;
}

EpisodeLine& EpisodeLine::list(std::size_t first, std::initializer_list<std::string_view> texts) {
  std::size_t f = first;
  for (std::string_view text : texts) fields_[f++] = text;
  return *this;
}

// Texts go out as they stand, without quoting or a line end, which the caller adds.
std::string EpisodeLine::text() const {
  std::string line;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (f != 0) line += ',';
    line += fields_[f];
  }
  return line;
}

}  // namespace qelvo::test
