#pragma once
// Lines of episode files for tests.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "episode_file/colnames.h"

namespace qelvo::test {

/// One episode-file line, built from field texts as they stand in the file: each is
/// written as given, so a text that needs quotes carries them. Starts with id "1",
/// assessment-only flag "2" and every other field empty.
class EpisodeLine {
 public:
  EpisodeLine();
  /// Every field empty, the id and the assessment-only flag too.
  static EpisodeLine blank();

  /// Field `f` (0-based, see colnames).
  EpisodeLine& set(std::size_t f, std::string_view text);

  EpisodeLine& id(std::string_view text) { return set(field::id, text); }
  EpisodeLine& setting(std::string_view text) { return set(field::setting, text); }
  EpisodeLine& assessmentonly(std::string_view text) { return set(field::assessmentonly, text); }
  EpisodeLine& ageGroup(std::string_view text) { return set(field::ageGroup, text); }
  EpisodeLine& phase(std::string_view text) { return set(field::phase, text); }
  EpisodeLine& mhls(std::string_view text) { return set(field::mhls, text); }

  /// Every item of the instrument set to `text`.
  EpisodeLine& honosca(std::string_view text) { return fill(field::honoscaItem01, kHonoscaItems, text); }
  EpisodeLine& honos(std::string_view text) { return fill(field::honosItem01, kHonosItems, text); }
  EpisodeLine& honos65(std::string_view text) { return fill(field::honos65Item01, kHonos65Items, text); }
  EpisodeLine& lsp16(std::string_view text) { return fill(field::lsp16Item01, kLsp16Items, text); }
  /// The instrument's items set one by one, from item 1 on.
  EpisodeLine& honosca(std::initializer_list<std::string_view> texts) { return list(field::honoscaItem01, texts); }
  EpisodeLine& honos(std::initializer_list<std::string_view> texts) { return list(field::honosItem01, texts); }
  EpisodeLine& honos65(std::initializer_list<std::string_view> texts) { return list(field::honos65Item01, texts); }
  EpisodeLine& lsp16(std::initializer_list<std::string_view> texts) { return list(field::lsp16Item01, texts); }
  /// Item `number` (1-based) of the instrument.
  EpisodeLine& honoscaItem(std::size_t number, std::string_view text) { return set(field::honoscaItem01 + number - 1, text); }
  EpisodeLine& honosItem(std::size_t number, std::string_view text) { return set(field::honosItem01 + number - 1, text); }
  EpisodeLine& honos65Item(std::size_t number, std::string_view text) { return set(field::honos65Item01 + number - 1, text); }
  EpisodeLine& lsp16Item(std::size_t number, std::string_view text) { return set(field::lsp16Item01 + number - 1, text); }

  /// The 59 texts joined by commas, without a line break.
  [[nodiscard]] std::string text() const;

 private:
  struct Blank {};
  explicit EpisodeLine(Blank) {}
  EpisodeLine& fill(std::size_t first, std::size_t count, std::string_view text);
  EpisodeLine& list(std::size_t first, std::initializer_list<std::string_view> texts);

  std::array<std::string, kFieldCount> fields_;
};

/// A complete record with the given id: setting 3, not assessment-only, age group 2,
/// phase 2, mhls 1, every HoNOS item 1 and every LSP-16 item 3, the other instruments'
/// items empty.
std::string sampleRecord(std::string_view id);

/// A line of `count` fields "f1".."fN", for lines with too few or too many fields.
std::string numberedFields(std::size_t count);

}  // namespace qelvo::test
