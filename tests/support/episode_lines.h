#pragma once
// Builders of episode-file lines for tests.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qelvo::test {

/// A 59-field line (no line break) whose fields are empty except the given ones.
inline std::string episodeLine(const std::vector<std::pair<std::size_t, std::string>>& fields) {
  std::vector<std::string> texts(59);
  for (const auto& [index, text] : fields) texts.at(index) = text;
  std::string line;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) line += ',';
    line += texts[i];
  }
  return line;
}

/// A line of `count` fields "f1".."fN".
inline std::string numberedFields(std::size_t count) {
  std::string line;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i != 1) line += ',';
    line += "f" + std::to_string(i);
  }
  return line;
}

}  // namespace qelvo::test
