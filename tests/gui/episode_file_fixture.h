#pragma once
// Episode files written by the tests: varied codes and instruments, empty fields, and a few
// fields that need quotes (a comma, a double quote).
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "episode_file/colnames.h"

namespace qelvo::test {

/// One record's 59 field texts; an empty text is an empty (missing) field.
using EpisodeFields = std::array<std::string, kFieldCount>;

/// `count` records, the same every time.
std::vector<EpisodeFields> makeEpisodes(std::size_t count);

/// Writes the records as an episode file (CSV, quoted where needed, LF line breaks).
void writeEpisodeFile(const QString& path, const std::vector<EpisodeFields>& records);

/// The lines of a text file, without their line breaks.
QStringList readLines(const QString& path);

}  // namespace qelvo::test
