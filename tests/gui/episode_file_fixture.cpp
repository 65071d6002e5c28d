/*
 * Builds repeatable episode records, writes them to disk and reads text files back as lines for
 * the window tests. Each value depends only on the record's index, so a longer set begins with the
 * same records as a shorter one. A file that cannot be opened raises an exception instead of
 * passing for an empty one.
 */
#include "episode_file_fixture.h"

#include <QFile>
#include <QTextStream>
#include <stdexcept>

namespace qelvo::test {

std::vector<EpisodeFields> makeEpisodes(std::size_t count) {
  static const std::string kSettings[] = {"1", "3", "2", "x", ""};
  static const std::string kMhls[] = {"1", "2", ""};
  std::vector<EpisodeFields> records(count);
  for (std::size_t i = 0; i < count; ++i) {
    EpisodeFields& r = records[i];
    // Index 5 gives the id ep,5 and index 7 gives ep"7; the next such ids come at 102 and 108. A
    // set needs at least 8 records to hold both kinds of quoted field.
    r[field::id] = i % 97 == 5 ? "ep," + std::to_string(i) : i % 101 == 7 ? "ep\"" + std::to_string(i)
                                                                            : std::to_string(1000 + i);
    r[field::setting] = kSettings[i % 5];
    r[field::assessmentonly] = std::to_string(i % 7 == 0 ? 1 : 2);
    r[field::ageGroup] = std::to_string(1 + i % 3);
    r[field::phase] = std::to_string(1 + i % 4);
    r[field::mhls] = kMhls[i % 3];
    // The same remainder picks age group, Mhls and instrument: index 4 gets age group 2, Mhls 2
    // and the honosItem fields, and the other two instruments stay empty.
    const std::size_t first = i % 3 == 0 ? field::honoscaItem01 : i % 3 == 1 ? field::honosItem01 : field::honos65Item01;
    const std::size_t items = i % 3 == 0 ? kHonoscaItems : i % 3 == 1 ? kHonosItems : kHonos65Items;
    for (std::size_t j = 0; j < items; ++j) r[first + j] = std::to_string((i + j) % 5);
    if (i % 2 == 0) {
      for (std::size_t j = 0; j < kLsp16Items; ++j) r[field::lsp16Item01 + j] = std::to_string((i * 3 + j) % 4);
    }
  }
  return records;
}

void writeEpisodeFile(const QString& path, const std::vector<EpisodeFields>& records) {
  std::string content;
  for (const EpisodeFields& record : records) {
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      if (f > 0) content += ',';
      const std::string& text = record[f];
      if (text.find_first_of(",\"\n") == std::string::npos) {
        content += text;
        continue;
      }
      content += '"';
      for (const char c : text) content += c == '"' ? std::string("\"\"") : std::string(1, c);
      content += '"';
    }
    content += '\n';
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size())) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  // A final line break leaves one empty piece after the split. Only that one is dropped, so a
  // blank last line still counts.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace qelvo::test
